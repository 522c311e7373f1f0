/*
 * Exercises how a run ends. stopWithMessage and ioErrorStop throw a RunStop, and the tests read
 * back its status, its message and its optional IoFailure. ioErrorReport turns an IoFailure into
 * the text the user sees, and finishRun takes a caught stop, writes what that stop calls for to a
 * console, closes the console and returns the status. Every console here is an in-memory one, so
 * each test compares the exact bytes written, line ends included.
 */
#include "records/run_stop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/text_output.hpp"

namespace plumex::records {
namespace {

TEST(RunStop, StopsCarryTheirStatusAndMessage) {
  // Control must leave through the catch; reaching ADD_FAILURE means the call returned instead of
  // throwing.
  try {
    stopWithMessage("Z1 must not be greater than Z2");
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    // A message stop has status 0, the same as a normal end, and carries no IoFailure.
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(stop.message, "Z1 must not be greater than Z2");
    EXPECT_FALSE(stop.ioFailure.has_value());
  }
  try {
    // An input/output stop gets status 4 and an empty message; the kind, the file and the record
    // travel only in the IoFailure.
    ioErrorStop({IoFailureKind::EndOfFile, "JOB.INP", 12});
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, 4);
    EXPECT_EQ(stop.message, "");
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::EndOfFile);
    EXPECT_EQ(stop.ioFailure->file, "JOB.INP");
    EXPECT_EQ(stop.ioFailure->record, 12);
  }
}

TEST(IoErrorReport, NamesTheFailureTheFileAndTheRecord) {
  // Each row pairs a failure with its full report: a line naming the failure, CR LF, then a hint
  // with no line end of its own.
  const struct {
    IoFailure failure;
    const char* expected;
  } rows[] = {
      {{IoFailureKind::OpenInput, "JOB.INP", 0},
       "Input/output error: cannot open the input file JOB.INP\r\n"
       "The file must exist in the working directory, named as the job identifier followed by .INP."},
      {{IoFailureKind::OpenOutput, "JOB.LST", 0},
       "Input/output error: cannot create or open the output file JOB.LST\r\n"
       "It must be a regular file, or not exist yet, in a directory that may be written."},
      {{IoFailureKind::Write, "JOB.OBS", 7},
       "Input/output error: cannot write record 7 of file JOB.OBS\r\n"
       "The disk may be full or the file may not be writable."},
      {{IoFailureKind::EndOfFile, "JOB.INP", 12},
       "Input/output error: end of file while reading record 12 of file JOB.INP\r\n"
       "The input ends before all values of the job have been read."},
      {{IoFailureKind::EndOfFile, "", 1},
       "Input/output error: end of file while reading record 1 of the console\r\n"
       "The input ends before all values of the job have been read."},
      {{IoFailureKind::InvalidValue, "JOB.INP", 3},
       "Input/output error: unreadable value in record 3 of file JOB.INP\r\n"
       "A value must be a number; look for letters, misplaced signs or points, or an overlong value."},
      {{IoFailureKind::NoSeparator, "JOB.INP", 4},
       "Input/output error: a number runs into other characters in record 4 of file JOB.INP\r\n"
       "Separate values by blanks or commas."},
      {{IoFailureKind::InvalidRepeatCount, "JOB.INP", 5},
       "Input/output error: invalid repeat count in record 5 of file JOB.INP\r\n"
       "In r*value the repeat count r must be a whole number of at least 1."},
      {{IoFailureKind::IntegerOutOfRange, "JOB.INP", 6},
       "Input/output error: whole number out of range in record 6 of file JOB.INP\r\n"
       "A count must lie between -2147483648 and 2147483647."},
      {{IoFailureKind::Write, "JOB.UCN", 0},
       "Input/output error: cannot write file JOB.UCN\r\n"
       "The disk may be full or the file may not be writable."},
      {{IoFailureKind::OpenInput, std::string("JOB\0X.INP", 9), 0},
       "Input/output error: cannot open the input file JOB^@X.INP\r\n"
       "The file must exist in the working directory, named as the job identifier followed by .INP."},
      {{IoFailureKind::InputTooLarge, "JOB.INP", 0},
       "Input/output error: the input file JOB.INP is longer than 64 MiB\r\n"
       "An input file holds a few kilobytes; look for a wrong name or a link to a device."},
      {{IoFailureKind::OutOfMemory, "", 0},
       "Input/output error: not enough memory for the job\r\n"
       "Reduce the grid, the number of output times or the history points."},
      {{IoFailureKind::TextTooLong, "", 0},
       "Input/output error: a text record is longer than the text it is written into"},
  };
  // Among the rows, an empty file name reads as the console, a Write with record 0 drops the
  // record number, a NUL byte in a name shows as ^@, and TextTooLong has no hint line.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(ioErrorReport(row.failure), row.expected);
  }
}

TEST(FinishRun, WhatEachStopShowsOnTheConsole) {
  // The console as start-up leaves it: the banner, the prompt, then the line ended by the bare
  // writeFreeForm call. finishRun's output follows its last CR LF.
  const std::string startUp =
      "\rPlumex3 - Verodyne from a Patch Source. Quorwen. Ver. 2.01\r\n"
      "\r\nINPUT JOBID FOR FILE SPECIFICATION: \r\n";
  const struct {
    const char* name;
    bool afterStartUp;
    RunStop stop;
    // The whole console contents, so a missing or doubled line end fails the row.
    std::string expected;
    // What finishRun must return; the interruption row expects 130, the status its stop carries.
    int status;
  } rows[] = {
      {"normal stop", true, {0, "", std::nullopt}, startUp + "\r\n", 0},
      // A pending line end, an empty line, the message without line end, the close's line end.
      {"validation stop",
       true,
       {0, "NO OBSERVATION POINTS", std::nullopt},
       startUp + "\r\n\r\nNO OBSERVATION POINTS\r\n",
       0},
      {"message on a fresh console", false, {0, "STOP", std::nullopt}, "\r\nSTOP\r\n", 0},
      // The console is closed first, then the report follows, each line ended.
      {"input/output failure",
       true,
       {4, "", IoFailure{IoFailureKind::OpenInput, "JOB.INP", 0}},
       startUp + "\r\n" +
           "Input/output error: cannot open the input file JOB.INP\r\n"
           "The file must exist in the working directory, named as the job identifier followed by .INP.\r\n",
       4},
      {"interruption",
       true,
       {130, "Run interrupted by SIGINT", std::nullopt, 2},
       startUp + "\r\n\r\nRun interrupted by SIGINT\r\n",
       130},
  };
  static const RecordLayout banner =
      parseLayout("('+','Plumex3 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  // Each row gets a fresh memory console, so no bytes of one row reach the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextOutput console = TextOutput::memoryConsole();
    // The fresh-console row skips start-up, which shows that a message stop still writes its empty
    // line before the message.
    if (row.afterStartUp) {
      writeRecords(console, banner);
      writeFreeForm(console, "INPUT JOBID FOR FILE SPECIFICATION: ");
      writeFreeForm(console);
    }
    // Whatever the stop, finishRun returns its status and leaves the console closed.
    EXPECT_EQ(finishRun(console, row.stop), row.status);
    EXPECT_FALSE(console.isOpen());
    EXPECT_EQ(console.contents(), row.expected);
  }
}

}  // namespace
}  // namespace plumex::records
