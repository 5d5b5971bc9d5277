#include "postgres_cluster.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace test_support {
namespace {

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string script() { return DEMOS_POSTGRES_CLUSTER_SCRIPT; }

}  // namespace

PostgresCluster::PostgresCluster() {
    const std::string cmd = "/usr/bin/python3 -B " + quoted(script()) + " start";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + script());
    std::string line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) line += buf;
    const int status = ::pclose(p);
    std::istringstream in(line);
    if (status != 0 || !(in >> pid_ >> folder_ >> url_))
        throw std::runtime_error("no PostgreSQL server for the test (see the message above from " + script() + ")");
}

PostgresCluster::~PostgresCluster() {
    const std::string cmd = "/usr/bin/python3 -B " + quoted(script()) + " stop " + std::to_string(pid_) + " " +
                            quoted(folder_);
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "stopping PostgreSQL (pid %ld) failed\n", pid_);
}

std::string PostgresCluster::url(const std::string& database) const {
    // url_ is postgresql://USER@/postgres?host=...: the database is the path's last part.
    const auto slash = url_.find("@/");
    const auto query = url_.find('?');
    return url_.substr(0, slash + 2) + database + url_.substr(query);
}

}  // namespace test_support
