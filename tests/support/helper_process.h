// The real brivane-helper started as a child process for a test, with its sockets and
// system root in the test's folders; ended with SIGTERM (as the service manager ends it)
// when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brivane::testing {

class HelperProcess {
  public:
    // `executable` is the helper; `environment` is added to the test's own (a value of
    // none unsets the variable); standard error goes to the file `standardError`.
    HelperProcess(const std::string& executable, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::optional<std::string>>& environment,
                  const std::string& standardError);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool running();
    // The exit status, or -1 when it did not end within `limit` or was killed.
    int waitForExit(std::chrono::seconds limit);
    // Until every socket named takes a connection (a socket file exists from its bind,
    // before it listens); false when the helper ended or 30 s passed first.
    bool waitUntilServing(const std::vector<std::string>& socketPaths);

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

}  // namespace brivane::testing
