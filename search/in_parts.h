// Work cut into parts, each on a thread of its own: the searches that go
// over an image in parts share this.
#pragma once
#include <cstdint>
#include <thread>
#include <vector>

// Runs `work(part)` for parts 0 to parts - 1: the first on the calling
// thread, each other on a thread of its own; returns when all are done.
template <typename Work>
void inParts(int32_t parts, Work work) {
    std::vector<std::thread> threads;
    for (int32_t part = 1; part < parts; ++part) {
        threads.emplace_back(work, part);
    }
    work(0);
    for (std::thread &thread : threads) {
        thread.join();
    }
}
