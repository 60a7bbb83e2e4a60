// Helpers of the statistics output that the unit tests reach directly.
#pragma once

// Reports label, text and a newline as one line formatted in line_buffer. A
// text too long for the buffer is cut short; the line still ends with its
// newline. The text is written as it is, never used as a format.
void report_labelled_line(const char* label, const char* text);
