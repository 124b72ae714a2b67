// The parts of a PE program that the self-check digests: its headers and every
// section's contents as the file holds them, and nothing after the sections, where
// a signature's certificate table goes; in the headers the checksum and the entry of
// the certificate table are blank, as Authenticode's own digest leaves them. The
// running program is read from its file, not from the loaded image: the loader
// relocates the image when it puts it at another base, as it does for address space
// layout randomisation, and writes the imports' addresses into it, so the loaded
// bytes are not those that were stamped.
#include "driver/program_parts.hpp"

#include "driver/windows/own_program_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <windows.h>

namespace {

template <typename Record> bool readRecord(const MappedFile& file, std::size_t at, Record& record) {
    if (at > file.size || file.size - at < sizeof record) return false;
    std::memcpy(&record, file.bytes + at, sizeof record);
    return true;
}

// Where the headers say what they say.
struct Layout {
    std::size_t optionalHeader = 0;
    std::size_t headersSize = 0;
    std::size_t sectionTable = 0;
    std::size_t sectionCount = 0;
};

Result readLayout(const MappedFile& file, Layout& layout) {
    const Result notPe = refusal("is no PE program of this system");
    IMAGE_DOS_HEADER dos;
    if (!readRecord(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return notPe;
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    IMAGE_OPTIONAL_HEADER optional;
    layout.optionalHeader = at + sizeof signature + sizeof header;
    if (!readRecord(file, at, signature) || signature != IMAGE_NT_SIGNATURE ||
        !readRecord(file, at + sizeof signature, header) ||
        header.SizeOfOptionalHeader < sizeof optional ||
        !readRecord(file, layout.optionalHeader, optional) ||
        optional.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
        optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_SECURITY)
        return notPe;
    layout.headersSize = optional.SizeOfHeaders;
    layout.sectionTable = layout.optionalHeader + header.SizeOfOptionalHeader;
    layout.sectionCount = header.NumberOfSections;
    if (layout.headersSize > file.size ||
        layout.sectionTable + layout.sectionCount * sizeof(IMAGE_SECTION_HEADER) >
            layout.headersSize)
        return refusal("has headers beyond their end");
    return succeeded;
}

IMAGE_SECTION_HEADER sectionAt(const MappedFile& file, const Layout& layout, std::size_t index) {
    IMAGE_SECTION_HEADER section;
    std::memcpy(&section, file.bytes + layout.sectionTable + index * sizeof section,
                sizeof section);
    return section;
}

} // namespace

Result programFileParts(const MappedFile& file, ProgramParts& parts) {
    Layout layout;
    if (Result read = readLayout(file, layout); !read) return read;
    const Result tooMany = refusal("has too many sections");
    const unsigned char* optional = file.bytes + layout.optionalHeader;
    if (!addPart(parts, file.bytes, layout.headersSize) ||
        !addBlank(parts, optional + offsetof(IMAGE_OPTIONAL_HEADER, CheckSum), sizeof(DWORD)) ||
        !addBlank(parts,
                  optional + offsetof(IMAGE_OPTIONAL_HEADER, DataDirectory) +
                      IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY),
                  sizeof(IMAGE_DATA_DIRECTORY)))
        return tooMany;
    for (std::size_t i = 0; i < layout.sectionCount; ++i) {
        IMAGE_SECTION_HEADER section = sectionAt(file, layout, i);
        if (section.SizeOfRawData == 0) continue;
        if (section.PointerToRawData > file.size ||
            file.size - section.PointerToRawData < section.SizeOfRawData)
            return refusal("has a section beyond its end");
        if (!addPart(parts, file.bytes + section.PointerToRawData, section.SizeOfRawData))
            return tooMany;
    }
    return succeeded;
}

Result runningProgramParts(ProgramParts& parts, const volatile unsigned char* stamp,
                           std::size_t size) {
    if (Result mapped = mapOwnFile(parts.file); !mapped) return mapped;
    if (Result found = programFileParts(parts.file, parts); !found) return found;
    // The stamp's place in the file, through the section that holds its address in
    // the image.
    const auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    const auto address = reinterpret_cast<std::uintptr_t>(stamp);
    Layout layout;
    if (Result read = readLayout(parts.file, layout); !read) return read;
    for (std::size_t i = 0; i < layout.sectionCount; ++i) {
        IMAGE_SECTION_HEADER section = sectionAt(parts.file, layout, i);
        std::uintptr_t start = image + section.VirtualAddress;
        if (address < start || address + size > start + section.SizeOfRawData) continue;
        const unsigned char* inFile =
            parts.file.bytes + section.PointerToRawData + (address - start);
        return addBlank(parts, inFile, size) ? succeeded : refusal("has too many sections");
    }
    return refusal("has no stamp among its sections");
}
