/* Runs several commands in interleaved rounds (each round runs every command once, in turn),
 * so that a noisy machine slows them alike, and prints each one's median wall time and peak
 * resident memory.
 *
 *   run_rounds ROUNDS -- COMMAND ARGS... -- COMMAND ARGS... [...]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { most_commands = 16 };

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  /* Subtracting and converting to int would turn 0.7 - 0.2 into 0, a false tie; the two
     comparisons give -1, 0 or 1. */
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[2], "--") != 0) {
    fprintf(stderr, "usage: %s ROUNDS -- COMMAND ARGS... [-- COMMAND ARGS...]\n", argv[0]);
    return 2;
  }
  const int rounds = atoi(argv[1]);
  char** commands[most_commands];
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      /* Each separator becomes the NULL that execvp needs at the end of the preceding command's
         arguments, so commands can point straight into argv. */
      argv[i] = NULL;
      if (i + 1 < argc && count < most_commands) commands[count++] = &argv[i + 1];
    }
  }
  double* times = calloc((size_t)(rounds * count), sizeof *times);
  long peak[most_commands] = {0};
  const int quiet = open("/dev/null", O_WRONLY);
  for (int r = 0; r < rounds; ++r) {
    for (int c = 0; c < count; ++c) {
      struct timespec start, end;
      clock_gettime(CLOCK_MONOTONIC, &start);
      const pid_t child = fork();
      if (child == 0) {
        /* Only standard output is silenced; a command's error messages still show. */
        dup2(quiet, 1);
        execvp(commands[c][0], commands[c]);
        /* Reached only if execvp fails; _exit leaves the stdio buffers copied from the parent
           unflushed, and 127 makes the parent stop. */
        _exit(127);
      }
      int status = 0;
      struct rusage usage;
      /* wait4 reports this child's usage alone, where RUSAGE_CHILDREN would mix in earlier
         commands. */
      wait4(child, &status, 0, &usage);
      clock_gettime(CLOCK_MONOTONIC, &end);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", commands[c][0]);
        return 1;
      }
      /* Each command's times lie together for qsort. The nanosecond part may be negative: 1.9 s to
         2.1 s gives 1 - 0.8 = 0.2. */
      times[c * rounds + r] = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
      if (usage.ru_maxrss > peak[c]) peak[c] = usage.ru_maxrss;
    }
  }
  for (int c = 0; c < count; ++c) {
    qsort(&times[c * rounds], (size_t)rounds, sizeof *times, by_value);
    /* With an even number of rounds this is the upper middle: index 2 of 4. */
    printf("%s %.6f %ld\n", commands[c][0], times[c * rounds + rounds / 2], peak[c]);
  }
  return 0;
}
