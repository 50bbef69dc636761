// Host names as DOS sees them: 8.3 names in upper case, stable aliases for the others, host
// names in Shift-JIS where they convert, and the table of each host folder's names.
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_internal.hpp"
#include "platform/jis_cells.hpp"

namespace nzk::platform::dos {

namespace {

// The descriptor is opened once: a folder of many names would otherwise open one a name.
std::string convert(iconv_t cd, const std::string& in, bool& converted) {
    converted = false;
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a failed conversion leaves a shift state
    std::string out(in.size() * 2 + 4, '\0');
    char* in_ptr = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    if (result == static_cast<std::size_t>(-1) || in_left != 0) return {};
    out.resize(out.size() - out_left);
    converted = true;
    return out;
}

bool is_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// Changes the case of ASCII letters without touching the second byte of a double-byte
// character.
std::string dos_case(const std::string& name, bool upper) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<std::uint8_t>(out[i]);
        if (is_sjis_lead(b)) {
            ++i;
        } else if (upper && b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 0x20);
        } else if (!upper && b >= 'A' && b <= 'Z') {
            out[i] = static_cast<char>(b + 0x20);
        }
    }
    return out;
}

bool valid_name_byte(std::uint8_t b) {
    if (b >= 0x80) return true;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", b) != nullptr && b != 0;
}

// A name DOS can hold as it is, already upper-cased.
bool is_valid_83(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (const std::string* part : {&base, &ext}) {
        for (std::size_t i = 0; i < part->size(); ++i) {
            auto b = static_cast<std::uint8_t>((*part)[i]);
            if (is_sjis_lead(b)) {
                if (i + 1 >= part->size()) return false;  // a character cut by the 8.3 limit
                ++i;
            } else if (!valid_name_byte(b)) {
                return false;
            }
        }
    }
    return true;
}

// The first `limit` bytes of the name's valid characters, never half a double-byte one.
std::string alias_part(const std::string& part, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        auto b = static_cast<std::uint8_t>(part[i]);
        if (is_sjis_lead(b) && i + 1 < part.size()) {
            if (out.size() + 2 > limit) break;
            out += part.substr(i, 2);
            ++i;
        } else if (valid_name_byte(b) && !is_sjis_lead(b)) {
            if (out.size() + 1 > limit) break;
            out.push_back(static_cast<char>(b));
        } else if (b != ' ' && b != '.') {
            if (out.size() + 1 > limit) break;
            out.push_back('_');
        }
    }
    return out;
}

std::map<std::string, DirectoryTable> tables;  // host directory path -> its names

// Returns the entry's place in the table.
std::size_t give_name(DirectoryTable& table, const std::string& host_name, const std::string& dos) {
    std::size_t at = table.order.size();
    table.index_of_host[host_name] = at;
    table.host_of_dos[dos] = host_name;
    table.order.push_back(host_name);
    table.dos.push_back(dos);
    table.type.push_back(entry_unlisted);
    return at;
}

void name_entries(DirectoryTable& table, const std::vector<std::string>& new_names,
                  std::vector<std::size_t>* placed);

// The host name as DOS spells it (Shift-JIS, upper case), and whether it converted.
std::string upper_sjis(const std::string& host_name, bool& converted) {
    std::string sjis = to_cp932(host_name, converted);
    if (!converted) {
        // Keep what is ASCII; the alias then stands for the name.
        sjis.clear();
        for (char c : host_name) sjis.push_back(static_cast<std::uint8_t>(c) < 0x80 ? c : '_');
    }
    return dos_upper(sjis);
}

// The name itself when it is a free 8.3 name, else empty.
std::string own_name(const DirectoryTable& table, const std::string& upper, bool converted) {
    if (!converted || !is_valid_83(upper) || table.host_of_dos.count(upper) != 0) return {};
    return upper;
}

// The first free alias BASE~n.EXT, shortening the base as the number grows.
std::string alias_of(DirectoryTable& table, const std::string& upper) {
    std::size_t dot = upper.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? upper : upper.substr(0, dot);
    std::string ext =
        dot == std::string::npos || dot == 0 ? "" : alias_part(upper.substr(dot + 1), 3);
    int low = 1;
    for (std::size_t digits = 1; digits <= 6; ++digits, low *= 10) {
        std::string base = alias_part(stem, 8 - 1 - digits);
        if (base.empty()) base = "_";
        int& next = table.next_alias[base + "." + ext];  // a base never holds a dot
        next = std::max(next, low);
        for (; next < low * 10; ++next) {
            std::string candidate =
                base + "~" + std::to_string(next) + (ext.empty() ? "" : "." + ext);
            if (table.host_of_dos.count(candidate) == 0) {
                ++next;
                return candidate;
            }
        }
    }
    return {};  // a million names on one base: this one stays unnamed
}

// A folder that can be entered but not listed (mode 711) still opens the names one knows:
// the host names a DOS name may stand for, in the usual spellings of an 8.3 name.
std::vector<std::string> host_spellings(const std::string& dos_name) {
    std::vector<std::string> out;
    if (!is_valid_83(dos_name)) return out;
    std::size_t dot = dos_name.find('.');
    std::string stem = dos_name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot);
    std::string lower_stem = dos_case(stem, false);
    std::string lower_ext = dos_case(ext, false);
    std::string capital = lower_stem;
    if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] -= 0x20;
    for (const std::string& sjis : {dos_name, lower_stem + lower_ext, lower_stem + ext,
                                    stem + lower_ext, capital + lower_ext}) {
        bool converted = false;
        std::string host = to_utf8(sjis, converted);
        if (converted && std::find(out.begin(), out.end(), host) == out.end()) {
            out.push_back(host);
        }
    }
    return out;
}

// Names one host entry of a folder that cannot be listed, if it exists and is still
// unnamed; its siblings are out of sight, so it only has to differ from those named so far.
void name_unlisted(DirectoryTable& table, const std::string& dir, const std::string& host_name) {
    if (table.index_of_host.count(host_name) != 0 || !host_exists(join_host(dir, host_name)))
        return;
    bool converted = false;
    std::string upper = upper_sjis(host_name, converted);
    std::string name = own_name(table, upper, converted);
    if (name.empty()) name = alias_of(table, upper);
    if (!name.empty()) give_name(table, host_name, name);
}

}  // namespace

// CP932 keeps ASCII as it is, so most names need no conversion at all.
std::string to_cp932(const std::string& utf8, bool& converted) {
    static iconv_t cd = iconv_open("CP932", "UTF-8");
    if (is_ascii(utf8)) {
        converted = true;
        return utf8;
    }
    return convert(cd, utf8, converted);
}

std::string to_utf8(const std::string& sjis, bool& converted) {
    static iconv_t cd = iconv_open("UTF-8", "CP932");
    if (is_ascii(sjis)) {
        converted = true;
        return sjis;
    }
    return convert(cd, sjis, converted);
}

std::string dos_upper(const std::string& name) {
    return dos_case(name, true);
}

std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool host_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool is_host_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void forget_names() {
    tables.clear();
}

// Names new entries of a host directory; names given before stay as they were.
DirectoryTable& refresh(const std::string& dir) {
    DirectoryTable& table = tables[dir];
    std::fill(table.type.begin(), table.type.end(), entry_unlisted);
    std::vector<std::string> names;
    std::vector<std::uint8_t> new_types;
    std::vector<std::size_t> listing;  // new names as new_name | their number
    constexpr std::size_t new_name = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    listing.reserve(table.listing.size());
    DIR* d = opendir(dir.c_str());
    table.listed = d != nullptr;
    if (d != nullptr) {
        while (dirent* e = readdir(d)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            std::size_t at = listing.size();
            std::size_t index = new_name;
            if (at < table.listing.size() && table.order[table.listing[at]] == name) {
                index = table.listing[at];
            } else {
                auto hit = table.index_of_host.find(name);
                if (hit != table.index_of_host.end()) index = hit->second;
            }
            if (index == new_name) {
                listing.push_back(new_name | names.size());
                names.emplace_back(name);
                new_types.push_back(e->d_type);
            } else {
                listing.push_back(index);
                table.type[index] = e->d_type;
            }
        }
        closedir(d);
    }
    std::vector<std::size_t> placed(names.size(), new_name);
    name_entries(table, names, &placed);
    std::size_t kept = 0;
    for (std::size_t index : listing) {
        if ((index & new_name) != 0) {
            std::size_t number = index & ~new_name;
            index = placed[number];
            if (index == new_name) continue;  // left unnamed
            table.type[index] = new_types[number];
        }
        listing[kept++] = index;
    }
    listing.resize(kept);
    table.listing = std::move(listing);
    return table;
}

void name_entries(DirectoryTable& table, const std::vector<std::string>& new_names) {
    name_entries(table, new_names, nullptr);
}

namespace {

// As above; `placed`, where given, gets each new name's place in the table (by its place in
// `new_names`), and keeps what it held for the names left unnamed.
void name_entries(DirectoryTable& table, const std::vector<std::string>& new_names,
                  std::vector<std::size_t>* placed) {
    struct Pending {
        const std::string* host;
        std::string upper;
        bool converted;
    };
    std::vector<Pending> names;
    names.reserve(new_names.size());
    for (const std::string& name : new_names) {
        if (table.index_of_host.count(name) == 0) names.push_back({&name, {}, false});
    }
    // The platform's own sort, not the file dialog's (sort_records, the listing's order):
    // host names in name order, valid 8.3 names first, so that the aliases do not depend on
    // the order the host lists a folder in.
    std::sort(names.begin(), names.end(),
              [](const Pending& a, const Pending& b) { return *a.host < *b.host; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const Pending& a, const Pending& b) { return *a.host == *b.host; }),
                names.end());
    for (auto& p : names) p.upper = upper_sjis(*p.host, p.converted);
    table.index_of_host.reserve(table.index_of_host.size() + names.size());
    table.host_of_dos.reserve(table.host_of_dos.size() + names.size());
    std::vector<const Pending*> unnamed;
    auto place = [&](const Pending& p, std::size_t at) {
        if (placed != nullptr) (*placed)[static_cast<std::size_t>(p.host - new_names.data())] = at;
    };
    for (const auto& p : names) {
        std::string own = own_name(table, p.upper, p.converted);
        if (own.empty()) {
            unnamed.push_back(&p);
        } else {
            place(p, give_name(table, *p.host, own));
        }
    }
    for (const Pending* p : unnamed) {
        std::string alias = alias_of(table, p->upper);
        if (!alias.empty()) place(*p, give_name(table, *p->host, alias));
    }
}

}  // namespace

// The host name in `dir` that DOS calls `dos_name`, or empty.
std::string find_host_name(const std::string& dir, const std::string& dos_name) {
    std::string wanted = dos_upper(dos_name);
    auto it = tables.find(dir);
    if (it != tables.end()) {
        auto hit = it->second.host_of_dos.find(wanted);
        if (hit != it->second.host_of_dos.end()) return hit->second;
    }
    DirectoryTable& table = refresh(dir);
    if (!table.listed) {
        for (const std::string& host_name : host_spellings(wanted)) {
            bool converted = false;
            if (upper_sjis(host_name, converted) != wanted) continue;
            name_unlisted(table, dir, host_name);
        }
    }
    auto hit = table.host_of_dos.find(wanted);
    return hit == table.host_of_dos.end() ? std::string() : hit->second;
}

std::string dos_name_of(const std::string& dir, const std::string& host_name) {
    auto it = tables.find(dir);
    if (it == tables.end() || it->second.index_of_host.count(host_name) == 0) {
        DirectoryTable& table = refresh(dir);
        if (!table.listed) name_unlisted(table, dir, host_name);
    }
    return tables[dir].dos_of(host_name);
}

// DOS path components, split at '\' or '/' outside double-byte characters.
std::vector<std::string> split_dos(const std::string& path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto b = static_cast<std::uint8_t>(path[i]);
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (b == '\\' || b == '/') {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(b));
        }
    }
    return parts;
}

}  // namespace nzk::platform::dos
