/* Runs one program and prints what it cost, measured from outside:
 *   measure_run PROGRAM [ARGUMENT]...
 * prints "wall_seconds cpu_seconds peak_bytes" for the child (spawn to exit,
 * user + system time, ru_maxrss from wait4) and exits with the child's exit
 * status (127 when it cannot run). The child's output goes to /dev/null.
 *
 * A child's ru_maxrss starts from the resident size of the process that
 * forked it (Linux keeps the high-water mark across the exec), so a large
 * parent (a Python driver, a benchmark holding its data) would show as the
 * child's floor: this small program is the parent instead. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: measure_run PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 127;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 127;
    }
    const double wall = Now() - start;
    const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
                       (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    printf("%.6f %.6f %.0f\n", wall, cpu, (double)usage.ru_maxrss * 1024.0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
