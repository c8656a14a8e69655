/*
 * Turns recorded return addresses into readable function names. The dynamic loader tells which
 * loaded file an address lies in, that file's ELF symbols are read once and cached, and a binary
 * search finds the function that covers the address. Where that fails, the name falls back to the
 * loader's exported symbol, then to the file and offset. All this allocates and locks, so it
 * belongs after a watch has ended, or its own calls are counted.
 */
#include "tests/realtime/CodeNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace
{
    struct Symbol
    {
        // A symbol covers start up to but not including start + size, so one of size zero matches
        // no address.
        std::uint64_t start, size;
        std::string name;
    };

    struct SymbolTable
    {
        bool relativeToLoadAddress = true; // as in libraries and position-independent executables
        std::vector<Symbol> symbols;       // sorted by start
    };

    // The function symbols of one ELF file: its full symbol table where it keeps one, else the exported ones.
    SymbolTable readFunctionSymbols (const char* path)
    {
        // A file that can't be opened yields no bytes; the header check then fails and the table
        // stays empty.
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        SymbolTable result;
        auto& symbols = result.symbols;

        // Copies a structure out of the file; false where the file is too short for it.
        const auto at = [&bytes] (auto* object, std::uint64_t offset) {
            if (offset + sizeof (*object) > bytes.size())
                return false;
            // Copied rather than read in place, because an offset in the file need not suit the
            // structure's alignment.
            std::memcpy (object, bytes.data() + offset, sizeof (*object));
            return true;
        };

        Elf64_Ehdr header;
        if (! at (&header, 0) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64)
            return result;
        // Symbol values in an ET_DYN file count from its load address; in other executables they
        // are absolute. The lookup needs to know which.
        result.relativeToLoadAddress = header.e_type == ET_DYN;

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        for (size_t i = 0; i < sections.size(); ++i)
            if (! at (&sections[i], header.e_shoff + i * sizeof (Elf64_Shdr)))
                return result;

        const auto section = [&sections] (std::uint32_t type) {
            return std::find_if (sections.begin(), sections.end(),
                                 [type] (const Elf64_Shdr& s) { return s.sh_type == type; });
        };
        auto symbolTable = section (SHT_SYMTAB);
        if (symbolTable == sections.end())
            symbolTable = section (SHT_DYNSYM);
        // For a symbol table, sh_link is the index of the section that holds its names.
        if (symbolTable == sections.end() || symbolTable->sh_link >= sections.size())
            return result;

        const auto& names = sections[symbolTable->sh_link];
        if (names.sh_offset + names.sh_size > bytes.size())
            return result;
        const auto* nameText = bytes.data() + names.sh_offset;
        for (std::uint64_t offset = symbolTable->sh_offset; offset < symbolTable->sh_offset + symbolTable->sh_size;
             offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            if (! at (&symbol, offset))
                break;
            const auto type = ELF64_ST_TYPE (symbol.st_info);
            // A value of zero marks a function that is imported, not defined here. A name offset
            // outside the name section would read past it.
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_value == 0 || symbol.st_name >= names.sh_size)
                continue;
            const auto* name = nameText + symbol.st_name;
            const auto length = strnlen (name, names.sh_size - symbol.st_name);
            symbols.push_back ({ symbol.st_value, symbol.st_size, std::string (name, length) });
        }
        // The lookup's binary search relies on this order.
        std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b) { return a.start < b.start; });
        return result;
    }

    std::string demangled (const std::string& name)
    {
        int status = 0;
        // Plain C names such as malloc aren't mangled, so this fails with a null result and the
        // name is used as it stands. A successful result comes from malloc, hence the free below,
        // which accepts null too.
        char* readable = abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status);
        std::string result = status == 0 ? readable : name;
        std::free (readable);
        return result;
    }

    // Guards the map below. It is held while a file is read, so a second thread waits instead of
    // reading the same file again.
    std::mutex cacheLock;
    std::map<std::string, SymbolTable> symbolsByFile;
} // namespace

namespace audiothread
{
    std::string functionAt (const void* returnAddress)
    {
        // A return address follows its call, which may be a function's last instruction: look up the call.
        const auto* address = static_cast<const char*> (returnAddress) - 1;
        Dl_info info {};
        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return "?";

        // The loader names the executable by the path it was started with; the kernel knows the file itself.
        static const void* const executableBase = [] {
            Dl_info own {};
            dladdr (reinterpret_cast<const void*> (&functionAt), &own);
            return own.dli_fbase;
        }();
        const std::string file = info.dli_fbase == executableBase ? "/proc/self/exe" : info.dli_fname;

        const std::lock_guard<std::mutex> lock (cacheLock);
        auto found = symbolsByFile.find (file);
        // An empty table is kept as well, so an unreadable file is tried only once.
        if (found == symbolsByFile.end())
            found = symbolsByFile.emplace (file, readFunctionSymbols (file.c_str())).first;

        const auto& table = found->second;
        // With a base of 0x7000, address 0x7123 has offset 0x123. A relative table is searched for
        // 0x123, an absolute one for 0x7123.
        const auto offset = (std::uint64_t) (address - static_cast<const char*> (info.dli_fbase));
        const auto value = table.relativeToLoadAddress ? offset : (std::uint64_t) address;
        const auto& symbols = table.symbols;
        // Finds the first symbol that starts beyond the value, so the one before it is the only
        // candidate. With symbols at 0x100 (size 0x20) and 0x140, the value 0x11f belongs to the
        // first, while 0x123 lies in the gap and matches none.
        const auto after = std::upper_bound (symbols.begin(), symbols.end(), value,
                                             [] (std::uint64_t v, const Symbol& s) { return v < s.start; });
        if (after != symbols.begin() && value < std::prev (after)->start + std::prev (after)->size)
            return demangled (std::prev (after)->name);
        if (info.dli_sname != nullptr)
            return demangled (info.dli_sname);

        std::ostringstream unknown;
        unknown << info.dli_fname << "+0x" << std::hex << offset;
        return unknown.str();
    }

    // One indented line per frame, starting with the function that made the counted call. An event
    // of depth zero gives an empty string.
    std::string describe (const Event& event)
    {
        std::string text;
        for (int i = 0; i < event.depth; ++i)
            text += "    " + functionAt (event.frames[(size_t) i]) + "\n";
        return text;
    }
} // namespace audiothread
