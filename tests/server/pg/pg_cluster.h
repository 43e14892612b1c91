#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb and pg_ctl in a temporary folder, on a
// free loopback port, with a password that only a PGPASSFILE made here holds. PostgreSQL will not
// run as root, so under root its programs run as "nobody". A watchdog process stops the cluster
// and removes the folder when the test process ends in any way, crashes included.
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/server/pg/child_process.h"

namespace srvtest {

class PgCluster {
 public:
  static constexpr const char* kUser = "stern";
  static constexpr const char* kPassword = "pw-Kx81sTz";

  bool start(std::string& error) {
    bin_ = findBinaries();
    if (bin_.empty()) {
      error = "no PostgreSQL server programs under /usr/lib/postgresql (scripts/deps.sh installs them)";
      return false;
    }
    char tmpl[] = "/tmp/stern-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
      error = "no temporary folder";
      return false;
    }
    dir_ = tmpl;
    if (getuid() == 0) {
      passwd* nobody = getpwnam("nobody");
      if (!nobody) {
        error = "running as root and there is no user nobody to run PostgreSQL";
        return false;
      }
      runUid_ = nobody->pw_uid;
      runGid_ = nobody->pw_gid;
      if (chown(dir_.c_str(), runUid_, runGid_) != 0) {
        error = "cannot hand " + dir_ + " to nobody";
        return false;
      }
    }
    startWatchdog();
    const std::string pw = dir_ + "/pw";
    std::ofstream(pw) << kPassword << "\n";
    if (runUid_ != 0 && chown(pw.c_str(), runUid_, runGid_) != 0) return false;
    // The client side's password file: only its owner may read it, or libpq ignores it.
    const std::string pass = dir_ + "/pgpass";
    std::ofstream(pass) << "*:*:*:" << kUser << ":" << kPassword << "\n";
    chmod(pass.c_str(), 0600);
    setenv("PGPASSFILE", pass.c_str(), 1);
    if (run({bin_ + "/initdb", "-D", data(), "-U", kUser, "--pwfile=" + pw, "--auth-local=trust",
             "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync"}) != 0) {
      error = "initdb failed; see " + dir_ + "/run.log";
      return false;
    }
    port_ = freePort();
    if (!startServer()) {
      error = "pg_ctl start failed; see " + dir_ + "/server.log";
      return false;
    }
    return true;
  }

  // Stops the server (its clients see their connections closed) and starts it again.
  bool stopServer() { return run({bin_ + "/pg_ctl", "-D", data(), "-m", "fast", "-w", "stop"}) == 0; }
  bool startServer() {
    return run({bin_ + "/pg_ctl", "-D", data(), "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
                "-p " + std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=" + listen_ +
                    " -c fsync=off -c full_page_writes=off"
                    " -c synchronous_commit=off -c max_connections=60",
                "start"}) == 0;
  }

  // Serves test hosts too, on this side's addresses of their links, then loopback alone again.
  bool listenAlso(const std::vector<std::string>& addresses, const std::string& network) {
    std::ofstream(data() + "/pg_hba.conf", std::ios::app) << "host all all " << network << " scram-sha-256\n";
    for (const std::string& a : addresses) listen_ += "," + a;
    return stopServer() && startServer();
  }
  bool listenOnLoopback() {
    listen_ = "127.0.0.1";
    return stopServer() && startServer();
  }

  uint16_t port() const { return port_; }
  std::string uri(const std::string& db, const std::string& host = "127.0.0.1") const {
    return "postgresql://" + std::string(kUser) + "@" + host + ":" + std::to_string(port_) + "/" + db;
  }
  // A new, empty database for one case.
  bool createDatabase(const std::string& name, std::string& error) { return sql("postgres", "CREATE DATABASE " + name, error); }
  bool sql(const std::string& db, const std::string& statement, std::string& error) {
    PGconn* c = PQconnectdb(uri(db).c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, statement.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    if (!ok) error = PQerrorMessage(c);
    PQfinish(c);
    return ok;
  }
  std::string dataDir() const { return data(); }

  ~PgCluster() {
    if (dir_.empty()) return;
    run({bin_ + "/pg_ctl", "-D", data(), "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string data() const { return dir_ + "/data"; }

  static std::string findBinaries() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin" / "initdb")) found.push_back(e.path().string());
    if (found.empty()) return {};
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return std::atoi(a.c_str() + a.rfind('/') + 1) < std::atoi(b.c_str() + b.rfind('/') + 1);
    });
    return found.back() + "/bin";
  }

  static uint16_t freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
  }

  // Runs a PostgreSQL program as the cluster's owner; its output goes to run.log.
  int run(const std::vector<std::string>& args) const {
    return runProgram(args, {dir_ + "/run.log", dir_, runUid_, runGid_});
  }

  // Stops the cluster and removes its folder once the test process has ended.
  void startWatchdog() {
    watchdog_.start([this](const std::string&) {
      if (std::filesystem::exists(data() + "/postmaster.pid"))
        run({bin_ + "/pg_ctl", "-D", data(), "-m", "immediate", "-w", "stop"});
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    });
  }

  std::string bin_;
  std::string dir_;
  uid_t runUid_ = 0;
  gid_t runGid_ = 0;
  uint16_t port_ = 0;
  std::string listen_ = "127.0.0.1";
  Watchdog watchdog_;  // last: it waits for the child once the rest is gone
};

}  // namespace srvtest
