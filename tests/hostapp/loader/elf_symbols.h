/*
 * Lists what a shared object exports by reading the file's bytes, without loading or running it.
 * The whole file is held in memory; the section headers lead to the dynamic symbol table, and that
 * table's link leads to the strings holding the names. Ranges are checked against the file size
 * before they are read, and a bad file ends in an exception.
 */
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// The names of the symbols a 64-bit ELF shared object defines and exports in its dynamic
// symbol table (global or weak binding, default or protected visibility).
inline std::vector<std::string> exportedSymbols(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Subtracting avoids the wrap-around that offset + size could suffer: in a 100-byte file,
    // offset 90 with size 20 fails because 20 > 10. A file that cannot be opened yields no bytes
    // and fails the first check.
    auto need = [&](size_t offset, size_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw std::runtime_error(path + ": truncated ELF file");
    };
    need(0, sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + ": not a 64-bit ELF file");
    need(header.e_shoff, size_t(header.e_shnum) * sizeof(Elf64_Shdr));
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff,
                sections.size() * sizeof(Elf64_Shdr));

    std::vector<std::string> names;
    for (const Elf64_Shdr &section : sections) {
        if (section.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr &strings = sections.at(section.sh_link);
        need(section.sh_offset, section.sh_size);
        need(strings.sh_offset, strings.sh_size);
        // A partial entry at the end is skipped: 50 bytes of 24-byte symbols give two.
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
            int binding = ELF64_ST_BIND(symbol.st_info);
            int visibility = ELF64_ST_VISIBILITY(symbol.st_other);
            bool exported =
                (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
                (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
            // Undefined symbols are imports, not exports.
            if (!exported || symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size)
                continue;
            const char *name = bytes.data() + strings.sh_offset + symbol.st_name;
            names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}
