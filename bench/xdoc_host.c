/* The smallest host of the document text control, for timing whole-process
   extraction against other extractors without the program's own start-up:
   loads xdoc2txt.so by file name, as the program does, extracts each file and
   writes its text on standard output.

   Usage: xdoc-host [-e utf16|utf8|cp932] LIBRARY [FILE...]
     -e utf16  the text as the control returns it (UTF-16LE), so no conversion
               of ours is timed (the default)
     -e utf8   UTF-8, as the other extractors write it
     -e cp932  Shift_JIS as the program keeps it, "?" where CP932 has no
               character
   With no FILE it only loads the control (start-up alone). With XDOC_TIMING
   set, the time spent loading the library and extracting goes to standard
   error.
   Built by the bench_xdoc_*.sh scripts: cc -O2 xdoc_host.c -ldl */
#include <dlfcn.h>
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef int (*ExtractFn)(const char*, uint16_t**, size_t*, char*, size_t);
typedef void (*FreeFn)(uint16_t*);

static double ms(const struct timespec* from, const struct timespec* to) {
  return (to->tv_sec - from->tv_sec) * 1e3 + (to->tv_nsec - from->tv_nsec) / 1e6;
}

/* Writes the UTF-16LE text through `cd`; a character the target lacks is "?". */
static void writeConverted(iconv_t cd, const uint16_t* text, size_t length) {
  char* in = (char*)text;
  size_t inLeft = length * 2;
  char buf[65536];
  iconv(cd, NULL, NULL, NULL, NULL);
  while (inLeft > 0) {
    char* out = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1 && out == buf) {
      *out++ = '?';
      in += 2;
      inLeft = inLeft >= 2 ? inLeft - 2 : 0;
    }
    fwrite(buf, 1, (size_t)(out - buf), stdout);
  }
}

int main(int argc, char** argv) {
  const char* encoding = "utf16";
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-e") == 0) {
    encoding = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: %s [-e utf16|utf8|cp932] xdoc2txt.so [FILE...]\n", argv[0]);
    return 2;
  }
  iconv_t cd = (iconv_t)-1;
  if (strcmp(encoding, "utf8") == 0 || strcmp(encoding, "cp932") == 0) {
    cd = iconv_open(strcmp(encoding, "utf8") == 0 ? "UTF-8" : "CP932", "UTF-16LE");
    if (cd == (iconv_t)-1) return 2;
  } else if (strcmp(encoding, "utf16") != 0) {
    fprintf(stderr, "unknown encoding %s\n", encoding);
    return 2;
  }

  struct timespec start, loaded, done;
  clock_gettime(CLOCK_MONOTONIC, &start);
  void* lib = dlopen(argv[first], RTLD_NOW | RTLD_LOCAL);
  clock_gettime(CLOCK_MONOTONIC, &loaded);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  ExtractFn extract = (ExtractFn)dlsym(lib, "Xdoc2TxtExtract");
  FreeFn release = (FreeFn)dlsym(lib, "Xdoc2TxtFree");
  if (!extract || !release) return 2;
  int status = 0;
  for (int i = first + 1; i < argc; ++i) {
    uint16_t* text = NULL;
    size_t length = 0;
    char error[1024];
    if (extract(argv[i], &text, &length, error, sizeof error) != 0) {
      fprintf(stderr, "%s\n", error);
      status = 1;
      continue;
    }
    if (cd == (iconv_t)-1)
      fwrite(text, sizeof *text, length, stdout);
    else
      writeConverted(cd, text, length);
    release(text);
  }
  fflush(stdout);
  clock_gettime(CLOCK_MONOTONIC, &done);
  if (getenv("XDOC_TIMING"))
    fprintf(stderr, "load %.1f ms, extract %.1f ms\n", ms(&start, &loaded), ms(&loaded, &done));
  return status;
}
