// A throwaway PostgreSQL server for C++ tests: postgres_cluster.py makes and starts it (as the
// user nobody when the tests run as root), and it is stopped by its process id and removed with
// its folder when the object goes. Without PostgreSQL 15 the constructor throws: a test that
// needs the server fails rather than skips.
#pragma once

#include <string>

namespace test_support {

class PostgresCluster {
  public:
    PostgresCluster();  // throws std::runtime_error with the script's message
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    ~PostgresCluster();

    // The URL of the database "postgres", reached as the superuser over the cluster's socket.
    const std::string& url() const { return url_; }
    // The URL of another database of the cluster.
    std::string url(const std::string& database) const;
    long pid() const { return pid_; }

  private:
    long pid_ = 0;
    std::string folder_, url_;
};

}  // namespace test_support
