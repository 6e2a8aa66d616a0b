// Build tool: turns the lexicon's CSV text into the SQLite file "Lexicon.mdb".
#include "LexiconText.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw lexicon_text::Error("cannot read " + path);
    std::ostringstream text;
    // Binary mode hands the line ends to ReadTable as they stand in the file. An empty file
    // inserts nothing and gives an empty string here.
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Usage: lexicon_build <output file> <table>=<csv file> ...
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: lexicon_build <output> UI=<ui.csv> Report=<report.csv>\n";
        return 2;
    }
    try {
        std::vector<lexicon_text::Table> tables;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            // The first "=" splits the argument, so the file name may hold further ones:
            // "UI=a=b.csv" gives table "UI" and file "a=b.csv".
            const auto eq = arg.find('=');
            if (eq == std::string::npos) throw lexicon_text::Error("expected <table>=<csv file>: " + arg);
            const std::string file = arg.substr(eq + 1);
            try {
                tables.push_back(lexicon_text::ReadTable(arg.substr(0, eq), ReadFile(file)));
            } catch (const lexicon_text::Error& e) {
                // ReadTable gets only the text and can name just the line, so the file name is put
                // in front here.
                throw lexicon_text::Error(file + ": " + e.what());
            }
        }
        // Runs after the loop, so an error in one table ends the build before the output is
        // touched.
        lexicon_text::WriteDatabase(argv[1], tables);
    } catch (const std::exception& e) {
        std::cerr << "lexicon_build: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
