#include "report/instructions.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// How far before a stretch decoding starts, each a point of its own: x86
// code decoded from a wrong start falls into step with the right one within
// a few instructions, so the points agree where the code is code. The
// distances leave every remainder modulo 8, so that code that repeats with
// a period of 2, 4 or 8 bytes (zeros, a table of jumps padded to 8) cannot
// put every point in the same step, right or wrong.
constexpr int32_t DECODE_POINTS[] = {96, 89, 82, 75, 68, 61, 54, 47};

// Capstone's decoder of 32-bit code, with the details that say where an
// instruction's displacement and immediate stand, and one instruction to
// decode into.
struct Decoder {
    csh handle;
    cs_insn *insn;
    bool open;
};

Decoder openDecoder() {
    Decoder decoder = {0, nullptr, false};
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &decoder.handle) != CS_ERR_OK) {
        return decoder;
    }
    cs_option(decoder.handle, CS_OPT_DETAIL, CS_OPT_ON);
    decoder.insn = cs_malloc(decoder.handle);
    decoder.open = decoder.insn != nullptr;
    return decoder;
}

void closeDecoder(Decoder &decoder) {
    if (decoder.insn != nullptr) {
        cs_free(decoder.insn, 1);
    }
    if (decoder.handle != 0) {
        cs_close(&decoder.handle);
    }
}

// Where the operand fields of an instruction stand, counted from its first
// byte; an offset of 0 where it has none.
struct Fields {
    int32_t dispOffset;
    int32_t dispSize;
    int32_t immOffset;
    int32_t immSize;
    bool fromRegister;  // the displacement is from a base or index register: a member's offset
};

// The instruction at `at`: what Capstone decodes there, or where it decodes
// nothing, the one byte as "(bad)".
Instruction decodeAt(Decoder &decoder, GameImage image, const ImageSections &sections, int64_t at, Fields *fields) {
    Instruction instruction = {at, static_cast<uint32_t>(at), 1, {}, "(bad)"};
    uint32_t address = 0;
    if (addressOfOffset(sections, at, &address)) {
        instruction.address = address;
    }
    *fields = Fields{0, 0, 0, 0, false};
    const size_t left = static_cast<size_t>(std::min<int64_t>(MAX_INSTRUCTION, image.size - at));
    const uint8_t *code = image.bytes + at;
    size_t size = left;
    uint64_t where = instruction.address;
    if (decoder.open && cs_disasm_iter(decoder.handle, &code, &size, &where, decoder.insn)) {
        const cs_insn &insn = *decoder.insn;
        instruction.length = static_cast<int32_t>(insn.size);
        instruction.text = insn.op_str[0] == '\0' ? std::string(insn.mnemonic)
                                                  : std::string(insn.mnemonic) + " " + insn.op_str;
        const cs_x86 &x86 = insn.detail->x86;
        const cs_x86_encoding &encoding = x86.encoding;
        bool fromRegister = false;
        for (uint8_t k = 0; k < x86.op_count; ++k) {
            const cs_x86_op &op = x86.operands[k];
            fromRegister = fromRegister || (op.type == X86_OP_MEM && (op.mem.base != X86_REG_INVALID ||
                                                                      op.mem.index != X86_REG_INVALID));
        }
        *fields = Fields{encoding.disp_offset, encoding.disp_size, encoding.imm_offset, encoding.imm_size,
                         fromRegister};
    }
    std::memcpy(instruction.bytes, image.bytes + at, static_cast<size_t>(instruction.length));
    return instruction;
}

// Whether the instruction holds the `width` bytes at `operand` as a whole
// displacement or immediate.
bool holdsOperand(const Instruction &instruction, const Fields &fields, int64_t operand, int32_t width) {
    const int64_t at = operand - instruction.offset;
    return (fields.dispOffset != 0 && fields.dispOffset == at && fields.dispSize == width) ||
           (fields.immOffset != 0 && fields.immOffset == at && fields.immSize == width);
}

// Where decoding from each point before `from` reaches the instruction that
// covers `from` (or the first that starts after it): the starts reached,
// the one most points reach first (the farthest point's on a tie).
struct Reached {
    std::vector<int64_t> starts;  // by how many points reach each, most first
    bool agreed;                  // every point reaches the first
};

Reached reachedStarts(Decoder &decoder, GameImage image, const ImageSections &sections, int64_t from) {
    // No point before the image's start, nor, in a PE file, before the start
    // of the section that holds `from`, where its first instruction starts.
    int64_t first = 0;
    for (const ImageSection &section : sections.sections) {
        if (from >= section.rawOffset && from < int64_t{section.rawOffset} + section.rawSize) {
            first = section.rawOffset;
        }
    }
    std::vector<int64_t> points;
    for (const int32_t back : DECODE_POINTS) {
        const int64_t point = std::max<int64_t>(first, from - back);
        if (std::find(points.begin(), points.end(), point) == points.end()) {
            points.push_back(point);
        }
    }
    std::vector<int64_t> reached;
    for (const int64_t point : points) {
        int64_t at = point;
        for (Fields fields{};;) {
            const Instruction instruction = decodeAt(decoder, image, sections, at, &fields);
            if (at + instruction.length > from) {
                break;
            }
            at += instruction.length;
        }
        reached.push_back(at);
    }
    Reached result = {{}, false};
    for (const int64_t start : reached) {
        if (std::find(result.starts.begin(), result.starts.end(), start) == result.starts.end()) {
            result.starts.push_back(start);
        }
    }
    // Most reached first; stable, so that of equals the farthest point's.
    const auto reaches = [&](int64_t start) { return std::count(reached.begin(), reached.end(), start); };
    std::stable_sort(result.starts.begin(), result.starts.end(),
                     [&](int64_t x, int64_t y) { return reaches(x) > reaches(y); });
    result.agreed = result.starts.size() == 1;
    return result;
}

}  // namespace

Decoded decodeCovering(GameImage image, const ImageSections &sections, int64_t from, int64_t to) {
    Decoded decoded = {{}, true};
    to = std::min<int64_t>(to, image.size);
    if (from < 0 || from >= to || !mayBeX86(sections)) {
        return decoded;
    }
    Decoder decoder = openDecoder();
    const Reached reached = reachedStarts(decoder, image, sections, from);
    decoded.sure = reached.agreed;
    Fields fields{};
    for (int64_t at = reached.starts[0]; at < to;) {
        decoded.instructions.push_back(decodeAt(decoder, image, sections, at, &fields));
        at += decoded.instructions.back().length;
    }
    closeDecoder(decoder);
    return decoded;
}

namespace {

// The instruction of an operand, as operandInstruction finds it, and where
// its fields stand.
OperandInstruction findOperandInstruction(GameImage image, const ImageSections &sections, int64_t operand,
                                          int32_t width, Fields *held) {
    OperandInstruction result = {false, false, {}};
    if (operand < 0 || width <= 0 || operand + width > image.size || !mayBeX86(sections)) {
        return result;
    }
    Decoder decoder = openDecoder();
    // The start that the most points reach and whose instruction holds the
    // operand; else the nearest start before it whose instruction does.
    const Reached reached = reachedStarts(decoder, image, sections, operand);
    Fields fields{};
    for (const int64_t start : reached.starts) {
        const Instruction instruction = decodeAt(decoder, image, sections, start, &fields);
        if (holdsOperand(instruction, fields, operand, width)) {
            result = OperandInstruction{true, reached.agreed, instruction};
            *held = fields;
            break;
        }
    }
    for (int64_t at = operand - 1; !result.found && at >= std::max<int64_t>(0, operand - (MAX_INSTRUCTION - 1));
         --at) {
        const Instruction instruction = decodeAt(decoder, image, sections, at, &fields);
        if (holdsOperand(instruction, fields, operand, width)) {
            result = OperandInstruction{true, false, instruction};
            *held = fields;
        }
    }
    closeDecoder(decoder);
    return result;
}

// Where the loaded image ends: past its headers and every section.
uint32_t loadedEnd(const ImageSections &sections) {
    uint32_t end = sections.imageBase + sections.headerSize;
    for (const ImageSection &section : sections.sections) {
        end = std::max(end, section.address + section.virtualSize);
    }
    return end;
}

}  // namespace

OperandInstruction operandInstruction(GameImage image, const ImageSections &sections, int64_t operand,
                                      int32_t width) {
    Fields fields{};
    return findOperandInstruction(image, sections, operand, width, &fields);
}

Guard operandGuard(GameImage image, const ImageSections &sections, int64_t operand, int32_t width) {
    Fields fields{};
    const OperandInstruction found = findOperandInstruction(image, sections, operand, width, &fields);
    if (!found.found) {
        return bytesBefore(image, operand);
    }
    // The bytes before the first of its fields: prefixes, opcode, ModR/M, SIB.
    int32_t end = found.instruction.length;
    for (const int32_t field : {fields.dispOffset, fields.immOffset}) {
        end = field != 0 ? std::min(end, field) : end;
    }
    Guard guard = {};
    guard.length = std::min(end, GUARD_MOST);
    guard.back = static_cast<int32_t>(operand - found.instruction.offset);
    std::copy(found.instruction.bytes, found.instruction.bytes + guard.length, guard.bytes);
    // After a member's offset (a displacement from a register), the rest
    // of the instruction: the immediate it stores or compares, unless that
    // holds an address inside the image, which moves with what it names.
    // (An absolute address is the value check's to hold.)
    const int64_t rest = found.instruction.offset + found.instruction.length - (operand + width);
    const int64_t restAt = operand + width - found.instruction.offset;
    bool address = false;
    if (rest == 4) {
        const auto value = static_cast<uint32_t>(readLittleEndian(found.instruction.bytes + restAt, 4));
        address = sections.pe && value >= sections.imageBase && value < loadedEnd(sections);
    }
    const bool member = fields.fromRegister && fields.dispOffset == operand - found.instruction.offset;
    if (member && rest > 0 && rest <= GUARD_MOST && !address) {
        guard.afterLength = static_cast<int32_t>(rest);
        std::copy(found.instruction.bytes + restAt, found.instruction.bytes + restAt + rest, guard.after);
    }
    return guard;
}

CodeFacts decodeCode(GameImage image, const ImageSections &sections) {
    CodeFacts result = {};
    if (!sections.pe) {
        return result;
    }
    result.bytes.assign(image.bytes, image.bytes + image.size);
    std::vector<CodeReference> tables;  // each switch's displacement, and its table's address
    std::vector<uint8_t> &bytes = result.bytes;
    const uint32_t end = loadedEnd(sections);
    const auto inImage = [&](uint32_t value) { return value >= sections.imageBase && value < end; };
    const auto inCode = [&](uint32_t address, int64_t *offset) {
        for (const ImageSection &section : sections.sections) {
            if (section.code && address >= section.address && address - section.address < section.rawSize) {
                return offsetOfAddress(sections, address, offset);
            }
        }
        return false;
    };
    Decoder decoder = openDecoder();
    for (const ImageSection &section : sections.sections) {
        if (!section.code || !decoder.open) {
            continue;
        }
        const uint8_t *code = image.bytes + section.rawOffset;
        size_t size = section.rawSize;
        uint64_t address = section.address;
        while (size > 0) {
            const int64_t at = code - image.bytes;
            if (!cs_disasm_iter(decoder.handle, &code, &size, &address, decoder.insn)) {
                ++code;
                --size;
                ++address;
                continue;
            }
            const cs_detail &detail = *decoder.insn->detail;
            const cs_x86_encoding &encoding = detail.x86.encoding;
            const int32_t length = static_cast<int32_t>(decoder.insn->size);
            const bool relative = std::find(detail.groups, detail.groups + detail.groups_count,
                                            CS_GRP_BRANCH_RELATIVE) != detail.groups + detail.groups_count;
            const auto zero = [&](int32_t offset) { std::memset(&bytes[static_cast<size_t>(at + offset)], 0, 4); };
            const auto word = [&](int32_t offset) {
                return static_cast<uint32_t>(readLittleEndian(image.bytes + at + offset, 4));
            };
            const auto reference = [&](int32_t offset, uint32_t value) {
                return CodeReference{at + offset, value, offset, length};
            };
            if (decoder.insn->id == X86_INS_JMP || decoder.insn->id == X86_INS_RET) {
                result.ends.push_back(at + length);
            }
            if (encoding.imm_size == 4 && (relative || inImage(word(encoding.imm_offset)))) {
                if (!relative) {
                    result.references.push_back(reference(encoding.imm_offset, word(encoding.imm_offset)));
                } else if (decoder.insn->id == X86_INS_CALL) {
                    const uint32_t target = static_cast<uint32_t>(detail.x86.operands[0].imm);
                    result.calls.push_back(reference(encoding.imm_offset, target));
                    int64_t callee = 0;
                    if (inCode(target, &callee)) {
                        result.functions.push_back(callee);
                    }
                }
                zero(encoding.imm_offset);
            }
            if (encoding.disp_size == 4 && inImage(word(encoding.disp_offset))) {
                result.references.push_back(reference(encoding.disp_offset, word(encoding.disp_offset)));
                const cs_x86_op &operand = detail.x86.operands[0];
                const bool jumpThrough = decoder.insn->id == X86_INS_JMP && detail.x86.op_count == 1 &&
                                         operand.type == X86_OP_MEM && operand.mem.base == X86_REG_INVALID;
                if (jumpThrough && operand.mem.index != X86_REG_INVALID && operand.mem.scale == 4) {
                    tables.push_back(reference(encoding.disp_offset, word(encoding.disp_offset)));
                } else if (jumpThrough && operand.mem.index == X86_REG_INVALID) {
                    result.thunks.push_back(CodeReference{at, word(encoding.disp_offset), 0, length});
                }
                zero(encoding.disp_offset);
            }
        }
    }
    closeDecoder(decoder);
    for (const CodeReference &table : tables) {
        JumpTable jumps = {table.offset, table.address, {}};
        int64_t entry = 0;
        int64_t target = 0;
        if (offsetOfAddress(sections, table.address, &entry)) {
            for (; entry + 4 <= image.size && jumps.targets.size() < MAX_JUMP_TABLE &&
                   inCode(static_cast<uint32_t>(readLittleEndian(image.bytes + entry, 4)), &target);
                 entry += 4) {
                jumps.targets.push_back(target);
            }
        }
        result.jumpTables.push_back(std::move(jumps));
    }
    std::sort(result.jumpTables.begin(), result.jumpTables.end(),
              [](const JumpTable &a, const JumpTable &b) { return a.field < b.field; });
    const auto earlier = [](const CodeReference &a, const CodeReference &b) { return a.offset < b.offset; };
    std::sort(result.references.begin(), result.references.end(), earlier);
    std::sort(result.calls.begin(), result.calls.end(), earlier);
    std::sort(result.functions.begin(), result.functions.end());
    result.functions.erase(std::unique(result.functions.begin(), result.functions.end()), result.functions.end());
    return result;
}

FunctionSpan functionAt(const std::vector<int64_t> &functions, int64_t offset) {
    const auto after = std::upper_bound(functions.begin(), functions.end(), offset);
    return FunctionSpan{after == functions.begin() ? -1 : *(after - 1), after == functions.end() ? -1 : *after};
}

std::vector<uint8_t> keyBytes(const CodeFacts &code, const Carriers *carriers) {
    std::vector<uint8_t> keys = code.bytes;
    const auto write = [&](const CodeReference &reference, int64_t own) {
        uint32_t value = reference.address;
        if (carriers != nullptr && !carryReference(*carriers, reference.address, own, &value)) {
            return;
        }
        for (size_t b = 0; b < 4; ++b) {
            keys[static_cast<size_t>(reference.offset) + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    };
    for (const CodeReference &reference : code.references) {
        write(reference, reference.offset);
    }
    for (const CodeReference &call : code.calls) {
        write(call, -1);
    }
    return keys;
}

namespace {

// Whether what the code in `gap` (of equalGaps) refers to agrees with what
// `carriers` say went there: at the place of each reference and each call
// of the first image in it, the second holds one too, and where the first's
// address is carried, the address carried. Siblings that changed places
// refer, each, to what the other did.
bool gapHolds(const MapStretch &gap, const CodeFacts &first, const CodeFacts &later, const Carriers &carriers) {
    const int64_t shift = int64_t{gap.to} - gap.from;
    const auto holds = [&](const std::vector<CodeReference> &mine, const std::vector<CodeReference> &theirs,
                           bool own) {
        const auto start = std::lower_bound(mine.begin(), mine.end(), int64_t{gap.from},
                                            [](const CodeReference &r, int64_t at) { return r.offset < at; });
        for (auto it = start; it != mine.end() && it->offset < int64_t{gap.from} + gap.length; ++it) {
            const CodeReference *there = referenceAt(theirs, it->offset + shift);
            uint32_t carried = 0;
            if (there == nullptr ||
                (carryReference(carriers, it->address, own ? it->offset : -1, &carried) && carried != there->address)) {
                return false;
            }
        }
        return true;
    };
    return holds(first.references, later.references, true) && holds(first.calls, later.calls, false);
}

}  // namespace

VersionMaps mapVersions(const std::vector<GameImage> &images, const std::vector<ImageSections> &sections) {
    const size_t count = images.size();
    VersionMaps result = {std::vector<ImageMap>(count), std::vector<DataMap>(count),
                          std::vector<std::unordered_map<uint32_t, uint32_t>>(count), std::vector<CodeFacts>(count),
                          std::vector<std::vector<ImportSlot>>(count)};
    // Both images of a map are read alike: without their moving bytes only
    // where every image is a PE file.
    const bool pe = std::all_of(sections.begin(), sections.end(), [](const ImageSections &s) { return s.pe; });
    std::vector<std::thread> decoding;
    for (size_t i = 0; i < count; ++i) {
        decoding.emplace_back([&, i] {
            result.code[i] = decodeCode(images[i], pe ? sections[i] : ImageSections{});
            result.imports[i] = readImports(images[i], sections[i]);
        });
    }
    for (std::thread &thread : decoding) {
        thread.join();
    }
    // An image nothing was decoded in is read as it is.
    const auto masked = [&](size_t i) {
        const std::vector<uint8_t> &bytes = result.code[i].bytes;
        return bytes.empty() ? images[i] : GameImage{bytes.data(), static_cast<int32_t>(bytes.size())};
    };
    for (size_t i = 1; i < count; ++i) {
        ImageMap map = buildImageMap(masked(0), masked(i));
        if (pe) {
            const CodeFacts &first = result.code[0];
            const CodeFacts &later = result.code[i];
            result.named[i] = namedAlike(result.imports[0], first.thunks, sections[0], result.imports[i],
                                         later.thunks, sections[i]);
            DataMap data = mapData(map, masked(0), masked(i), first.references, later.references);
            const Carriers carriers = {&map, &sections[0], &sections[i], &data, &result.named[i], images[0], images[i]};
            const std::vector<uint8_t> from = keyBytes(first, &carriers);
            const std::vector<uint8_t> to = keyBytes(later, nullptr);
            map = refineByKeys(map, GameImage{from.data(), static_cast<int32_t>(from.size())},
                               GameImage{to.data(), static_cast<int32_t>(to.size())});
            const Carriers refined = {&map, &sections[0], &sections[i], &data, &result.named[i], images[0], images[i]};
            std::vector<MapStretch> gaps = equalGaps(map, masked(0), masked(i));
            gaps.erase(std::remove_if(gaps.begin(), gaps.end(),
                                      [&](const MapStretch &gap) { return !gapHolds(gap, first, later, refined); }),
                       gaps.end());
            map = withEqualGaps(std::move(map), gaps, masked(0).size, masked(i).size);
            result.data[i] = mapData(map, masked(0), masked(i), first.references, later.references);
        } else {
            std::vector<MapStretch> gaps = equalGaps(map, masked(0), masked(i));
            map = withEqualGaps(std::move(map), gaps, masked(0).size, masked(i).size);
        }
        result.maps[i] = std::move(map);
    }

    return result;
}
