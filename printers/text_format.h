// How addrscan writes bytes, values and names, for every printer and for
// the lines on standard error: hex, window names as UTF-8, escapes for bytes
// that are no UTF-8, and the width text takes in a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/table_file.h"
#include "report/instructions.h"
#include "analysis/address_table.h"
#include "search/image_imports.h"
#include "search/image_sections.h"

// hexBytes, with "??" for each byte that `unknown` marks: a patch's bytes
// whose source has no value.
std::string hexBytesKnown(const uint8_t *bytes, const bool *unknown, int32_t length);

// A value or an offset as the reports show it: "0x" and eight lower-case
// hex digits of its 32 bits ("0x008855c4").
std::string hexValue(uint32_t value);

// An offset in an image as the reports show it: hexValue of it, and for a
// PE file its virtual address first: "0x004ff060 (offset 0x000fe460)".
std::string offsetText(const ImageSections &sections, int64_t offset);

// A window name as UTF-8, from code page 932; bytes that are no valid code
// page 932 are shown as \xNN. "(null)", as the address file writes it, for
// a name not found.
std::string windowNameText(const WindowName &name);

// The length of the UTF-8 sequence at `text`, of `left` bytes at most, or
// 0 when it is none: a lead byte, its continuation bytes, no overlong
// form, no surrogate, nothing past U+10FFFF.
size_t utf8SequenceAt(const unsigned char *text, size_t left);

// The text with every byte that is no part of valid UTF-8 shown as \xNN, so
// that a line on standard error is always text.
std::string escapedText(const std::string &text);

// The columns UTF-8 text takes in a terminal: one per code point, two for
// the wide forms of East Asian scripts, so that columns of window names
// line up. A byte that is no UTF-8 takes one.
size_t displayWidth(const std::string &text);

// `text` and spaces after it up to `width` columns.
std::string padded(const std::string &text, size_t width);

// Instructions as lines, each after its head (`heads[k]` for the k-th, or
// `heads[0]` for all where there is one): its address, its bytes padded to
// the widest, those for which `inOperand` (given the byte's offset) is true
// in brackets, those for which `inRun` is true in angle brackets (a row's
// run), and its text; under one that holds a byte for which `differs` is
// true, a line that marks those bytes with ^^.
std::string instructionLines(const std::vector<Instruction> &code, const std::vector<std::string> &heads,
                             const std::function<bool(int64_t)> &inOperand,
                             const std::function<bool(int64_t)> &differs = nullptr,
                             const std::function<bool(int64_t)> &inRun = nullptr);

// What the printers name an image's addresses and places by: its imports,
// and where its functions start, where its code was decoded whole (none
// where it was not).
struct ImageNames {
    GameImage image;
    const ImageSections *sections;
    const std::vector<ImportSlot> *imports;
    const std::vector<int64_t> *functions;
};

// The import that `address` is the slot of, "KERNEL32.dll!Sleep", or whose
// thunk (`jmp dword ptr [slot]`) starts there, "msvcrt.dll!memcpy's
// thunk"; "" for neither.
std::string addressName(const ImageNames &names, uint32_t address);

// An address as the reports show it, and its name where it has one:
// "0x004eef20 (msvcrt.dll!memcpy's thunk)".
std::string namedValue(const ImageNames *names, uint32_t address);

// What an instruction refers to by name: the slot of an import that it
// holds, or the thunk that it calls or jumps to: "KERNEL32.dll!Sleep";
// "" for none.
std::string instructionName(const ImageNames &names, const Instruction &instruction);

// Where the function that the byte at `offset` lies in starts, as an
// address: false where the functions are not known.
bool functionStart(const ImageNames &names, int64_t offset, uint32_t *start);

// The function that the byte at `offset` lies in, by where it starts: "in
// the function at 0x00401230"; "" where the functions are not known.
std::string functionText(const ImageNames &names, int64_t offset);

// What an image is, in one line: "th123.exe: a 32-bit Windows image for x86
// (PE32) at 0x00400000: .text at 0x00401000 (code), .data at 0x0049b000,
// .bss at 0x004c0000 (zeros)", or that it is no Windows image, or one whose
// code is not 32-bit x86, searched as bytes.
std::string imageLine(const std::string &name, const ImageSections &sections);
