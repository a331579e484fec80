// The kernel's view of a mapping, for the tests of the large tables: the flags
// ("VmFlags" of /proc/self/smaps) of the mapping that holds an address, e.g.
// "hg" where huge pages were asked for and "nh" where they were refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

inline std::string mapping_flags(const void* p) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return "";
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long lo, hi;
        if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && std::strchr(line, '-') < std::strchr(line, ' '))
            inside = a >= lo && a < hi;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
            flags = line + 8;
    }
    std::fclose(f);
    return flags;
}
