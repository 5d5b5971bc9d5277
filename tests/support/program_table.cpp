#include "program_table.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace demo_test {
namespace {

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, sep)) out.push_back(field);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

}  // namespace

std::vector<Program> load_programs() {
    const char* path = std::getenv("DEMO_PROGRAMS");
    if (path == nullptr || *path == '\0') {
        throw std::runtime_error("DEMO_PROGRAMS is not set; run the tests through ctest");
    }
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        throw std::runtime_error(std::string("cannot read the table of the programs ") + path);
    }
    // Columns by their names in the header line, as every other reader of the table takes them.
    std::map<std::string, std::size_t> column;
    const std::vector<std::string> header = split(line, '\t');
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    for (const char* name : {"name", "caption", "ends", "console", "text", "loop"}) {
        if (column.count(name) == 0) {
            throw std::runtime_error(std::string(path) + " has no column " + name);
        }
    }
    std::vector<Program> programs;
    while (std::getline(in, line)) {
        const std::vector<std::string> row = split(line, '\t');
        if (row.size() != header.size()) {
            throw std::runtime_error(std::string(path) + ": a line of " +
                                     std::to_string(row.size()) + " fields: " + line);
        }
        Program p;
        p.name = row[column["name"]];
        p.caption = row[column["caption"]];
        p.ends = split(row[column["ends"]], ' ');
        p.console = row[column["console"]] == "1";
        p.text = row[column["text"]] == "1";
        p.loop = row[column["loop"]];
        programs.push_back(p);
    }
    return programs;
}

std::vector<Program> programs_or_none() {
    try {
        return load_programs();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace demo_test
