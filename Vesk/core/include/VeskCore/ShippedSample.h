// The sample survey that ships with the program, put into the user's data folder.
#pragma once

#include <string>

// Copies the sample beside the program ("<programFolder>/samples": the history folder "survey"
// and the retained report "Sample survey.veskrep") into the data folder once, as the installer
// did: the history files into "<dataFolder>/samples/survey" and the retained report, reading
// them there by their full path, into "<dataFolder>/Retain reports". Nothing happens when the
// program ships no sample or the data folder already has the sample's history folder, so a
// sample the user changed or deleted is never brought back. Reading the copy writes its index
// beside it, in the user's folder, never into the program's. False with `problem` set when the
// copy cannot be made; the program starts all the same.
bool InstallShippedSample(const std::string& programFolder, const std::string& dataFolder, std::string& problem);

// Where the installed sample's history files lie below a data folder.
std::string ShippedSampleFolder(const std::string& dataFolder);
