/* Loops that stand beside the render pool's figures to tell what the machine gives to several
 * processes at once: each mode runs for a fixed amount of work and prints the milliseconds it
 * took.
 *   compute   arithmetic in registers only (no memory beyond the stack)
 *   bandwidth memset of one 64 MB buffer, touched once before the clock starts, again and again
 *   fresh     a new 64 MB mapping each round, written once and unmapped (page faults)
 *   cache     memset of one 8 MB buffer (a page picture's size at 150 dpi), which one copy
 *             alone keeps in the shared last-level cache and several at once may not
 *   loops MODE [ROUNDS] */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const size_t size = (size_t)64 << 20;
    if (argc < 2) {
        fprintf(stderr, "usage: loops compute|bandwidth|fresh|cache [ROUNDS]\n");
        return 2;
    }
    const long rounds = argc > 2 ? atol(argv[2]) : 20;
    double start = 0, ms = 0;
    volatile uint64_t sink = 0;
    if (strcmp(argv[1], "compute") == 0) {
        uint64_t a = 1, b = 3;
        double x = 1.0;
        start = now_ms();
        for (long r = 0; r < rounds * 10000000L; ++r) {
            a = a * 6364136223846793005ULL + b;
            x = x * 1.0000001 + (double)(a >> 60);
        }
        ms = now_ms() - start;
        sink = a + (uint64_t)x;
    } else if (strcmp(argv[1], "bandwidth") == 0) {
        unsigned char* p = malloc(size);
        if (!p) return 1;
        memset(p, 1, size);
        start = now_ms();
        for (long r = 0; r < rounds; ++r) memset(p, (int)r, size);
        ms = now_ms() - start;
        sink = p[size / 2];
        free(p);
    } else if (strcmp(argv[1], "cache") == 0) {
        const size_t small = (size_t)8 << 20;
        unsigned char* p = malloc(small);
        if (!p) return 1;
        memset(p, 1, small);
        start = now_ms();
        for (long r = 0; r < rounds * 100; ++r) memset(p, (int)r, small);
        ms = now_ms() - start;
        sink = p[small / 2];
        free(p);
    } else if (strcmp(argv[1], "fresh") == 0) {
        start = now_ms();
        for (long r = 0; r < rounds; ++r) {
            unsigned char* p = mmap(NULL, size, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return 1;
            memset(p, (int)r, size);
            sink += p[size / 3];
            munmap(p, size);
        }
        ms = now_ms() - start;
    } else {
        fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    (void)sink;
    printf("%.1f\n", ms);
    return 0;
}
