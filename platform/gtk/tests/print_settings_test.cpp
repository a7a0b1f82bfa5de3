// What a print dialog offers first: the last print's choices for the rest of the session, else
// the desktop's default printer, else the file printer; always a fresh PDF file to print into.

#include "platform/gtk/print_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::gtk {
namespace {

std::string get(GtkPrintSettings* settings, const char* key) {
  const char* value = gtk_print_settings_get(settings, key);
  return value ? value : "";
}

TEST(PrintSettings, OfferTheLastChoiceElseTheDefaultPrinterElseAFile) {
  GtkPrintSettings* office = gtk_print_settings_new();
  gtk_print_settings_set_printer(office, "Office");
  gtk_print_settings_set_n_copies(office, 3);
  gtk_print_settings_set_orientation(office, GTK_PAGE_ORIENTATION_LANDSCAPE);
  gtk_print_settings_set(office, GTK_PRINT_SETTINGS_OUTPUT_URI, "file:///home/u/Downloads/a.pdf");
  gtk_print_settings_set(office, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "ps");
  GtkPrintSettings* unnamed = gtk_print_settings_new();  // a last print that named no printer
  gtk_print_settings_set_n_copies(unnamed, 2);

  struct Case {
    const char* what;
    GtkPrintSettings* last;
    std::string default_printer;
    std::string expected_printer;
    int expected_copies;
    GtkPageOrientation expected_orientation;
  };
  const std::vector<Case> cases = {
      {"first, with a default printer", nullptr, "Lab", "Lab", 1, GTK_PAGE_ORIENTATION_PORTRAIT},
      {"first, without one", nullptr, "", "Print to File", 1, GTK_PAGE_ORIENTATION_PORTRAIT},
      {"again: the last choice, whatever the default", office, "Lab", "Office", 3,
       GTK_PAGE_ORIENTATION_LANDSCAPE},
      {"again without a default", office, "", "Office", 3, GTK_PAGE_ORIENTATION_LANDSCAPE},
      {"a last print without a printer", unnamed, "", "Print to File", 1,
       GTK_PAGE_ORIENTATION_PORTRAIT},
  };
  const std::string uri = "file:///home/u/Downloads/Case%2012%20(2).pdf";
  for (const Case& c : cases) {
    GtkPrintSettings* settings =
        print_settings_for(c.last, uri, c.default_printer, "Print to File");
    ASSERT_NE(settings, nullptr) << c.what;
    EXPECT_NE(settings, c.last) << c.what;
    EXPECT_EQ(get(settings, GTK_PRINT_SETTINGS_PRINTER), c.expected_printer) << c.what;
    EXPECT_EQ(gtk_print_settings_get_n_copies(settings), c.expected_copies) << c.what;
    EXPECT_EQ(gtk_print_settings_get_orientation(settings), c.expected_orientation) << c.what;
    // The new file, as PDF, never the last one's.
    EXPECT_EQ(get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI), uri) << c.what;
    EXPECT_EQ(get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT), "pdf") << c.what;
    g_object_unref(settings);
  }
  // The last print's settings are left as they were.
  EXPECT_EQ(get(office, GTK_PRINT_SETTINGS_OUTPUT_URI), "file:///home/u/Downloads/a.pdf");
  g_object_unref(office);
  g_object_unref(unnamed);
}

}  // namespace
}  // namespace platform::gtk
