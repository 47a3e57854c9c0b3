#pragma once
// What `qov test` says of a problem that libqov's check found, and how much it weighs.

#include <qov.h>

#include <string>

// Duplicates, hidden slots, names and the leftovers of an interrupted add are warnings;
// damage, and a file that is no archive at all, are errors.
bool IsWarningOnly(int kind);

// The problem in words, translated, with the other slot of an overlap or a duplicate.
std::string ProblemWording(const qov_problem& problem);
