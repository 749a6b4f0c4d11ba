/* PDF text and document information component (pdftool.so).
   Paths are NUL-terminated native (UTF-8) path strings. A loaded document is a
   positive int handle; 0 means failure. No function lets an exception out. */
#ifndef ZENBRIX_PDFTOOL_H
#define ZENBRIX_PDFTOOL_H

#ifdef __cplusplus
extern "C" {
#endif

#define PDFTOOL_INFO_SIZE 3120
/* GetPDFText: the document is past what one document may cost (its page
   content inflates too far, or a page or the whole text holds too many
   characters); no text is written. */
#define PDFTOOL_TOO_LARGE 6

/* PDF version times ten (12, 13, 14, ...); 0 when the file is no PDF. */
int GetPDFVersion(const char* path);
int LoadPDF(const char* path);
int GetPDFPageCount(int handle);
/* Writes the text of the PDF as Shift_JIS lines (CR LF) to textPath.
   0 on success; otherwise an error code, and textPath is not created. */
int GetPDFText(const char* pdfPath, const char* textPath);
/* Fills the 3,120-byte document-information record; 0 on success. */
int GetPDFInfo(int handle, char* record);
void FreePDF(int handle);

#ifdef __cplusplus
}
#endif
#endif
