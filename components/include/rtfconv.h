/* RTF conversion component (rtfconv.so): the text of Rich Text Format files.

   The program loads it by name at start-up and binds all twenty entry points;
   it calls only RtfconvA. Paths are NUL-terminated native (UTF-8) path
   strings, wide paths NUL-terminated UTF-16. Code pages are Windows code page
   numbers (932 Japanese Shift_JIS, 1252 Western, 65001 UTF-8, ...). No entry
   point lets an exception out; failures are result codes, and the code of a
   thread's last conversion is kept for GetRtfconvLastError. Settings made by
   the Set... functions belong to the calling thread. */
#ifndef ZENBRIX_RTFCONV_H
#define ZENBRIX_RTFCONV_H

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define RTFCONV_API __attribute__((visibility("default")))
#else
#define RTFCONV_API
#endif

/* Result codes. */
#define RTFCONV_OK 0
#define RTFCONV_ERR_ARGUMENT 1    /* a null or empty path or buffer */
#define RTFCONV_ERR_OPEN 2        /* the source cannot be read */
#define RTFCONV_ERR_FORMAT 3      /* the source is no RTF ("{\rtf" missing) */
#define RTFCONV_ERR_WRITE 4       /* the destination cannot be written */
#define RTFCONV_ERR_CODEPAGE 5    /* the output code page is not available */
#define RTFCONV_ERR_ABORTED 6     /* AbortRtfconv was called */
#define RTFCONV_ERR_MEMORY 7      /* out of memory */
#define RTFCONV_ERR_UNSUPPORTED 8 /* printing is not provided */
#define RTFCONV_ERR_INTERNAL 9

/* Writes the text of the RTF file `src` to `dst` in the code page
   `codePage` (0: the default, 932), every line ended with CR LF. The text is
   written to a temporary file beside `dst` and renamed over it, so an error
   leaves no destination file of this call behind. `mode` and `flags` are
   reserved (0). Returns RTFCONV_OK or an error code. */
RTFCONV_API int RtfconvA(const char* src, const char* dst, int mode, int codePage, int flags);
RTFCONV_API int RtfconvW(const char16_t* src, const char16_t* dst, int mode, int codePage, int flags);

/* Converts the NUL-terminated RTF text `rtf` (RtfconvString) or the `length`
   bytes at `rtf` (RtfconvChar) and writes the text, NUL-terminated and cut to
   fit, into the `outSize` bytes at `out` (`out` may be null when `outSize` is
   0). Returns the length of the whole text without its NUL, or -1 on error
   (see GetRtfconvLastError). */
RTFCONV_API int RtfconvString(const char* rtf, char* out, int outSize, int codePage);
RTFCONV_API int RtfconvChar(const char* rtf, int length, char* out, int outSize, int codePage);

/* Settings of the calling thread. Each returns the previous value where it
   has one. SetDefaultCodePage gives the code page of documents that declare
   none (0: by their \ansi, \mac, \pc or \pca keyword); an unavailable code
   page is refused (result -1, setting unchanged). SetUnicodeFormat,
   SetFontName(Ex), SetFontSize, SetLangId and SetAdditionalMode only concern
   printing and are kept, not used. */
RTFCONV_API int SetUnicodeFormat(int format);
RTFCONV_API int SetFontName(const char* name);
RTFCONV_API int SetFontNameEx(const char* name, int charset);
RTFCONV_API int SetFontSize(int size);
RTFCONV_API int SetLangId(int langId);
RTFCONV_API int SetDefaultCodePage(int codePage);
RTFCONV_API int SetAdditionalMode(int mode);

/* 1 when text can be read from and written to `codePage`, else 0. */
RTFCONV_API int IsAvailableCodePage(int codePage);

/* Printing is not provided: these return RTFCONV_ERR_UNSUPPORTED. */
RTFCONV_API int PrintFileStartA(const char* path);
RTFCONV_API int PrintFileStartW(const char16_t* path);
RTFCONV_API int PrintFileEndA(const char* path);
RTFCONV_API int PrintFileEndW(const char16_t* path);

/* The result code of the calling thread's last conversion. */
RTFCONV_API int GetRtfconvLastError(void);
/* Kept for the caller's bookkeeping; the component shows no window. */
RTFCONV_API void* SetRtfconvWindow(void* window);
/* Asks every running conversion to stop; each then ends with
   RTFCONV_ERR_ABORTED and writes nothing. A conversion started afterwards
   runs normally. */
RTFCONV_API void AbortRtfconv(void);
/* The version times 100 (100 is 1.00). */
RTFCONV_API int GetDllVersion(void);

#ifdef __cplusplus
}
#endif
#endif
