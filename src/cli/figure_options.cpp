/*
 * Registers the figure options on one CLI11 subcommand, each writing straight into a PlotOptions
 * that the caller keeps alive through the parse. Plain values are bound by reference and limited
 * by the validators of option_checks. --units, --scale and --size go through callbacks that parse
 * the text, and a bad form throws CLI::ValidationError, which the parse reports as usage.
 * --standard is bound either to the caller's strings or to bare numbers.
 */
#include "cli/figure_options.hpp"

#include <CLI/CLI.hpp>

#include "cli/option_checks.hpp"

namespace plumex::post {

void addFigureOptions(CLI::App& command, PlotOptions& o, std::vector<std::string>* standardTexts) {
  command.add_option("--z", o.z, "Height of the plan view (default: the middle of the patch)")->check(FINITENUMBER);
  command.add_flag("--log", o.log, "Log colour scale and log concentration axis, labelled in concentration");
  command.add_option("--floor", o.floor, "Smallest concentration on a log scale (default: 1e-4 of the largest)")
      ->check(FINITEPOSITIVE);
  command
      .add_option_function<std::string>(
          "--units",
          [&o](const std::string& text) {
            const auto units = parseFigureUnits(text);
            if (!units) throw CLI::ValidationError("--units", "expected LENGTH,TIME,CONCENTRATION, e.g. m,d,mg/L");
            o.units = *units;
          },
          "Units of the labels when the job does not state them: LENGTH,TIME,CONCENTRATION, e.g. m,d,mg/L")
      ->type_name("L,T,C");
  command
      .add_option_function<std::string>(
          "--scale",
          [&o](const std::string& text) { o.scale = text == "shared" ? ColourScale::Shared : ColourScale::PerTime; },
          "Colour scale of the maps: per-time (each time from its own largest value, the default) or shared")
      ->check(CLI::IsMember({"per-time", "shared"}));
  command.add_flag("--true-scale", o.trueScale, "Draw sections without vertical exaggeration");
  const std::string standardHelp =
      "A concentration standard, drawn as a labelled contour and a line on the breakthrough curves; "
      "may be repeated";
  // With standardTexts the strings wait for the job's unit; otherwise they are bare numbers in the
  // job's unit. allow_extra_args(false) lets each --standard take one value, so several standards
  // mean repeating the option.
  if (standardTexts != nullptr) {
    command
        .add_option("--standard", *standardTexts,
                    standardHelp + ", with its unit (\"5 ug/L\") or bare in the job's unit")
        ->check(POSITIVEQUANTITY)
        ->type_name("C[ UNIT]")
        ->allow_extra_args(false);
  } else {
    command.add_option("--standard", o.standards, standardHelp)
        ->check(FINITEPOSITIVE)
        ->type_name("C")
        ->allow_extra_args(false);
  }
  command
      .add_option_function<std::string>(
          "--size",
          [&o](const std::string& text) {
            // By the help, 16x10 gives a width of 16 cm and a height of 10 cm.
            const auto size = parseFigureSize(text);
            if (!size) throw CLI::ValidationError("--size", "expected WIDTHxHEIGHT in cm, e.g. 16x10");
            std::tie(o.widthCm, o.heightCm) = *size;
          },
          "Figure size WIDTHxHEIGHT in centimetres (default 16x10)")
      ->type_name("WxH");
  // capture_default_str shows the value o.dpi holds before the parse as the default in the help.
  command.add_option("--dpi", o.dpi, "Pixels per inch of PNG figures, stated in each file")
      ->check(finiteRange(30, 1200))
      ->capture_default_str();
}

}  // namespace plumex::post
