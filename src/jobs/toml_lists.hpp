// The lists of a TOML job counted in its text, before the text is parsed.
//
// A parser builds a node for every value it reads, and a TOML job of a few
// megabytes can hold millions of values (`times = [1,1,1,...]`, ten million
// [[wells]]): parsed first and refused afterwards, it takes seconds and
// gigabytes. So the text is walked once, without building anything, and a list
// longer than a job may have is refused with the reader's own message, naming
// the key, its line and the limit:
//
//   wells                 10 wells   "wells: N wells, must be at most 10"
//   distribution.times    10 times   "distribution.times has N times, must have 1 to 10"
//   source.history       500 entries (100 for program 3), as the reader says it
//   any other list       500 entries "KEY has N entries, more than the 500 of the longest list of a job"
//   the whole file     10000 values  "more than 10000 values (at KEY): no job has as many"
//
// The walk knows TOML's strings, comments, arrays, inline tables and table
// headers. Text it does not understand is left to the parser, which says what
// is wrong with it: the walk only ever refuses lists it has counted.
#pragma once

#include <string>
#include <string_view>

#include "plumex/limits.hpp"

namespace plumex::jobs {

/// The longest list of a job: program 4's 500 history steps.
inline constexpr int MAXLISTENTRIES = maxHistory(4);
/// Values in a TOML job's file, at most: a job has a few hundred, program 4's
/// longest some 1,600.
inline constexpr int MAXJOBVALUES = 10000;

/// Throws JobFileError ("FILE:LINE: message", status 1) for the first list of
/// `text` longer than the table above allows, or a text of more values.
void checkListLengths(std::string_view text, const std::string& file);

}  // namespace plumex::jobs
