// Runs a program and writes its exit status, its peak memory (KiB) and its processor time
// (seconds) as one line to file descriptor 3. The benchmarks start programs through it because
// a child's peak memory counts the pages of the process that spawned it, and a benchmark
// holding its baseline's lines would be counted with the program it measures; this runner is
// small, so what it adds is about a megabyte.
//   bench_measured_run PROGRAM [ARGUMENTS...]
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
        return 2;
    rusage usage{};
    int status = 0;
    if (wait4(pid, &status, 0, &usage) != pid)
        return 2;
    FILE* out = fdopen(3, "w");
    if (!out)
        return 2;
    std::fprintf(out, "%d %ld %.6f\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 usage.ru_maxrss,
                 static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    return std::fclose(out) == 0 ? 0 : 2;
}
