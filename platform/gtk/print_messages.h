#pragma once
// The messages between a page's window.print() and the application.

namespace platform::gtk::print_messages {

// Page -> application: a document called window.print(); (the document's origin as the engine
// gave it, the page's title). No answer: the application prints the web view's page, or
// nothing.
inline constexpr const char* kPrint = "print.request";
inline constexpr const char* kPrintSignature = "(ss)";

}  // namespace platform::gtk::print_messages
