// The families that stand on large libraries (poppler for PDF, libwps for Lotus
// 1-2-3 and Write) keep those libraries in back ends of their own, loaded the
// first time a file of theirs is read. A host that reads a .docx or a .doc then
// pays neither for loading poppler nor libwps, which cost more than reading
// most documents.
//
// A back end is a library beside this one named xdoc2txt-<name>.so; it is
// loaded once per process and stays loaded.
#pragma once

namespace xdoc::backend {

// The named entry point of a back end, loaded on first use. Throws xdoc::Error
// naming the library when it is missing or lacks the entry point.
void* symbol(const char* library, const char* name);

// Whether the back end can be loaded (a missing back end is asked again).
bool available(const char* library);

}  // namespace xdoc::backend
