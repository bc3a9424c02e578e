// The fixed table of runtime and socket error numbers the main log reports.
#pragma once

#include <string>

namespace socketerrors {

struct Row {
    int code;
    const char* name;
    const char* description;
};

// The row of that code, or nullptr.
const Row* Find(int code);
// Number of rows in the table.
int RowCount();
// The whole log message for a code, known or not.
std::string Message(int code);

}  // namespace socketerrors
