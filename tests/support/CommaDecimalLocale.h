#pragma once

#include "TemporaryDirectory.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testing_support {

// A locale that writes numbers with a decimal comma, as many users' locales
// do, compiled into a temporary directory so that tests need no installed
// locales. name() is empty when the system cannot compile one.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        if (directory_.path().empty())
            return;
        std::string source = directory_.file("comma.src");
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n";
        std::string command = "localedef -c -f UTF-8 -i '" + source + "' '" + directory_.file("xx_XX.UTF-8") + "' >/dev/null 2>&1";
        std::system(command.c_str());
        ::setenv("LOCPATH", directory_.path().c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "xx_XX.UTF-8"))
            name_ = "xx_XX.UTF-8";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    const std::string& name() const { return name_; }
    // Makes the process's numbers follow the comma locale, as a toolkit that
    // adopts the user's locale would.
    bool use() const { return !name_.empty() && std::setlocale(LC_NUMERIC, name_.c_str()); }

private:
    TemporaryDirectory directory_;
    std::string name_;
};

}  // namespace testing_support
