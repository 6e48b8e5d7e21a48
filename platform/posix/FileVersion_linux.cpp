/*
 * Reads a fixed version record out of a 64-bit ELF executable. The file header is checked first,
 * then the whole section header table and the section-name string table are loaded. The sections
 * are then scanned for the first one named kVersionSection, and a FixedFileInfo is read from that
 * section's start. Any failed read or check gives nullopt, never a partial record.
 */
#include "platform/FileVersion.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quenlo::platform {
namespace {

template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T& out) {
    // Seeks to an absolute offset and reads exactly sizeof(T) bytes; a short or failed read leaves
    // the stream failed, which the returned state reports.
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(&out), sizeof out);
    return static_cast<bool>(file);
}

}  // namespace

std::optional<FixedFileInfo> ReadFixedFileVersion(const std::filesystem::path& executable) {
    std::ifstream file(executable, std::ios::binary);
    Elf64_Ehdr header{};
    // e_shentsize must match Elf64_Shdr so that the table can be read as a plain array, and
    // e_shstrndx below e_shnum keeps the lookup of the names section in range.
    if (!file || !ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) {
        return std::nullopt;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    file.seekg(static_cast<std::streamoff>(header.e_shoff));
    file.read(reinterpret_cast<char*>(sections.data()),
              static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)));
    if (!file) {
        return std::nullopt;
    }
    const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
    // Caps the name table at 16 MiB (1 << 24 = 16,777,216 bytes) before a string of that size is
    // allocated.
    if (namesSection.sh_size > (std::uint64_t{1} << 24)) {
        return std::nullopt;
    }
    std::string names(namesSection.sh_size, '\0');
    file.seekg(static_cast<std::streamoff>(namesSection.sh_offset));
    file.read(names.data(), static_cast<std::streamsize>(names.size()));
    if (!file) {
        return std::nullopt;
    }
    for (const Elf64_Shdr& section : sections) {
        // sh_name must fall inside the table; strcmp then stops at a NUL inside it, or at the
        // terminator c_str adds after the last byte.
        if (section.sh_name >= names.size() ||
            std::strcmp(names.c_str() + section.sh_name, kVersionSection) != 0) {
            continue;
        }
        FixedFileInfo info{};
        // The first section with the right name decides the result: a wrong type, a short size or
        // a bad signature ends the search without trying later sections.
        if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof info ||
            !ReadAt(file, section.sh_offset, info) || info.dwSignature != kFixedFileInfoSignature) {
            return std::nullopt;
        }
        return info;
    }
    return std::nullopt;
}

}  // namespace quenlo::platform
