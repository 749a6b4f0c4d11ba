/* Perl-style regular expressions over Shift_JIS (bregexp.so).
   Patterns take the form "m/pattern/flags" (the "m" may be left out; any
   punctuation character may stand for "/"); see docs/regex.md.
   No function lets an exception out. */
#ifndef ZENBRIX_BREGEXP_H
#define ZENBRIX_BREGEXP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the message buffer every call takes; a message is cut to fit,
   at a character boundary, and always ends with NUL. */
#define BREGEXP_MAX_ERROR_MESSAGE_LEN 80

struct bregexp_private;

/* A prepared pattern. BMatch fills it; the caller only reads it. */
typedef struct bregexp {
  const char* parap; /* the pattern text it was prepared from */
  const char* paraendp;
  const char** startp; /* after a match: startp[0] and endp[0] delimit it */
  const char** endp;
  int nparens; /* entries beyond [0] in startp/endp (always 0) */
  struct bregexp_private* priv;
} BREGEXP;

/* Finds the leftmost match of `str` in [target, targetendp), which counts as
   a text of its own. When *rxp is NULL, or was prepared from another pattern
   text, the pattern is prepared (again) into *rxp.
   Returns 1 for a match, 0 for none, -1 for an error: then `msg` holds the
   reason (a rejected pattern, or a search that ran into the limits on
   backtracking, memory or time). */
int BMatch(const char* str, const char* target, const char* targetendp, BREGEXP** rxp, char* msg);

/* Releases a prepared pattern; NULL is allowed. */
void BRegfree(BREGEXP* rx);

#ifdef __cplusplus
}
#endif
#endif
