#pragma once
// Whether a service is the library's own or the stand-in it ships until the library is built.

namespace quorvant_edit {

class Service;

// False for the stand-in that answers every call with "not available": the window shows the
// tools that need this library as not ready instead of offering them.
bool available(const Service& service);

// True for the library's own service, whose page marks (headers and footers, watermarks,
// backgrounds) are built even while other editing tools still answer as the stand-in.
bool page_marks_available(const Service& service);

// True for the library's own service, whose flattening of comments, form fields and
// fill-and-sign marks is built, and for any service that is not the stand-in.
bool flatten_available(const Service& service);

}  // namespace quorvant_edit
