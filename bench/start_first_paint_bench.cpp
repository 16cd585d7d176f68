// How long the real program takes from its start to its window's first paint: it is
// started afresh each round, in an empty home, with --brivane-report-start, and the time
// from the fork to its "first-paint" line is read, with the steps it reports on the way
// (milliseconds after its own start). Medians over the rounds; the program is ended once
// it has painted.
//
//   start_first_paint_bench [--rounds N] [--program PATH]
//
// The program is the brivane beside this bench unless --program says otherwise; without
// QT_QPA_PLATFORM set it runs on the offscreen platform. Pin it with taskset as the bench.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Round {
    double firstPaintMs = -1;                           // from the fork, as the bench saw it
    std::vector<std::pair<std::string, double>> steps;  // as the program reported them
};

Round runOnce(const std::string& program, const std::string& home) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::execl(program.c_str(), program.c_str(), "--brivane-report-start",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    Round round;
    std::FILE* in = ::fdopen(pipeFds[0], "r");
    char line[1024];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        constexpr const char* kPrefix = "brivane start: ";
        if (std::strncmp(line, kPrefix, std::strlen(kPrefix)) != 0) {
            continue;
        }
        char name[256];
        double ms = 0;
        if (std::sscanf(line + std::strlen(kPrefix), "%255s %lf", name, &ms) != 2) {
            continue;
        }
        round.steps.emplace_back(name, ms);
        if (std::strcmp(name, "first-paint") == 0) {
            const std::chrono::duration<double, std::milli> seen =
                std::chrono::steady_clock::now() - started;
            round.firstPaintMs = seen.count();
            break;
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(in);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    std::string program =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "brivane").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--program PATH]\n", argv[0]);
            return 2;
        }
    }
    std::vector<double> firstPaints;
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> steps;
    for (int r = 0; r < rounds; ++r) {
        char pattern[] = "/tmp/brivane-start-bench-XXXXXX";
        const char* home = ::mkdtemp(pattern);
        if (home == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        const Round round = runOnce(program, home);
        std::filesystem::remove_all(home);
        if (round.firstPaintMs < 0) {
            std::fprintf(stderr, "round %d: the program never painted\n", r + 1);
            return 1;
        }
        firstPaints.push_back(round.firstPaintMs);
        for (const auto& [name, ms] : round.steps) {
            if (!steps.contains(name)) {
                order.push_back(name);
            }
            steps[name].push_back(ms);
        }
    }
    std::sort(firstPaints.begin(), firstPaints.end());
    std::printf("start to first paint, %d rounds: median %.0f ms (min %.0f, max %.0f)\n", rounds,
                median(firstPaints), firstPaints.front(), firstPaints.back());
    std::printf("steps, median ms after the program's start (each step's own share):\n");
    double previous = 0;
    for (const std::string& name : order) {
        const double at = median(steps[name]);
        std::printf("  %-14s %8.1f  (+%.1f)\n", name.c_str(), at, at - previous);
        previous = at;
    }
    return 0;
}
