/* The timer of the benchmarks: runs the command given after the output
   file, with the standard input, output and error it inherits, waits for it
   and writes into the output file one line "USER SYSTEM MINOR-FAULTS EXIT
   PEAK-KB": the command's user and system CPU seconds (microseconds kept)
   and its minor page faults, from the kernel's own account of the child,
   its exit status (128 + the signal when a signal ended it) and its peak
   resident size in kB.

     cpu_run OUTFILE COMMAND [ARG...] */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        fclose(out);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage use;
    if (wait4(child, &status, 0, &use) != child) return 2;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    fprintf(out, "%ld.%06ld %ld.%06ld %ld %d %ld\n", (long)use.ru_utime.tv_sec, (long)use.ru_utime.tv_usec,
            (long)use.ru_stime.tv_sec, (long)use.ru_stime.tv_usec, use.ru_minflt, code, use.ru_maxrss);
    fclose(out);
    return code;
}
