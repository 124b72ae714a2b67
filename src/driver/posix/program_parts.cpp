// The parts of an ELF program that the self-check digests: its loaded segments that
// are never written (code, read-only data, the headers), as the system mapped them
// or as the file holds them; what is written at run time (the data, the relocated
// tables, the stamp) is not among them. In the ELF header the place and number of
// the section headers are blank: strip, a debug link and dwz rewrite those, which
// the system never reads to run a program.
#include "driver/program_parts.hpp"

#include <cstddef>
#include <cstring>
#include <link.h>

namespace {

using Header = ElfW(Ehdr);
using SegmentHeader = ElfW(Phdr);

// Where the section headers' place and number stand: e_shoff, and e_shentsize to
// e_shstrndx, which follow one another after the program headers' fields.
bool addHeaderBlanks(ProgramParts& parts, const unsigned char* header) {
    static_assert(offsetof(Header, e_shnum) == offsetof(Header, e_shentsize) + 2 &&
                  offsetof(Header, e_shstrndx) == offsetof(Header, e_shnum) + 2);
    return addBlank(parts, header + offsetof(Header, e_shoff), sizeof(Header::e_shoff)) &&
           addBlank(parts, header + offsetof(Header, e_shentsize), 3 * sizeof(Header::e_shnum));
}

bool unwritableLoad(const SegmentHeader& segment) {
    return segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0 && segment.p_filesz > 0;
}

// A segment's part, where it lies in memory or in the file; the header's blanks too
// where it begins with the ELF header.
Result addSegment(ProgramParts& parts, const SegmentHeader& segment, const unsigned char* at,
                  bool& hasHeader) {
    if (!addPart(parts, at, segment.p_filesz)) return refusal("has too many segments");
    if (segment.p_offset != 0 || segment.p_filesz < sizeof(Header)) return succeeded;
    hasHeader = true;
    return addHeaderBlanks(parts, at) ? succeeded : refusal("has too many segments");
}

struct Running {
    ProgramParts& parts;
    Result found = refusal("is not listed by the loader");
};

// The first object the loader lists is the program itself.
int takeProgram(dl_phdr_info* info, std::size_t, void* context) {
    auto& running = *static_cast<Running*>(context);
    // The loader hands the program's base over as a number.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto* base = reinterpret_cast<const unsigned char*>(info->dlpi_addr);
    bool hasHeader = false;
    running.found = succeeded;
    for (std::size_t i = 0; i < info->dlpi_phnum && running.found; ++i) {
        const SegmentHeader& segment = info->dlpi_phdr[i];
        if (unwritableLoad(segment))
            running.found = addSegment(running.parts, segment, base + segment.p_vaddr, hasHeader);
    }
    if (running.found && !hasHeader) running.found = refusal("has no header among its segments");
    return 1;
}

} // namespace

Result runningProgramParts(ProgramParts& parts, const volatile unsigned char*, std::size_t) {
    // The stamp is written data, which no part holds.
    Running running{parts};
    ::dl_iterate_phdr(takeProgram, &running);
    return running.found;
}

Result programFileParts(const MappedFile& file, ProgramParts& parts) {
    Header header;
    if (file.size < sizeof header) return refusal("is no ELF program");
    std::memcpy(&header, file.bytes, sizeof header);
    constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ownClass ||
        header.e_phentsize != sizeof(SegmentHeader) || header.e_phoff > file.size ||
        (file.size - header.e_phoff) / sizeof(SegmentHeader) < header.e_phnum)
        return refusal("is no ELF program of this system");
    bool hasHeader = false;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        SegmentHeader segment;
        std::memcpy(&segment, file.bytes + header.e_phoff + i * sizeof segment, sizeof segment);
        if (!unwritableLoad(segment)) continue;
        if (segment.p_offset > file.size || file.size - segment.p_offset < segment.p_filesz)
            return refusal("has a segment beyond its end");
        if (Result added = addSegment(parts, segment, file.bytes + segment.p_offset, hasHeader);
            !added)
            return added;
    }
    return hasHeader ? succeeded : refusal("has no header among its segments");
}
