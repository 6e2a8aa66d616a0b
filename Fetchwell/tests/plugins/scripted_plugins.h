// Script and call counters of the scripted test plug-ins, shared by the plug-ins and the tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "IxorPlugin.h"

// What a scripted history plug-in answers, and what it was asked. Each library has one.
struct ScriptedHistory {
    // Script.
    int createResult = 0;   // non-zero: CreateObject makes nothing and answers this
    int connectResult = 0;
    std::map<std::string, std::vector<HdaClient::DataValue>> source;  // values PrecacheTagValues can read
    std::set<std::string> unreadableTags;  // PrecacheTagValues answers 9 for these
    int batchResult = 0;
    std::vector<HdaClient::BatchData> batches;
    int instrumentResult = 0;
    std::string instrumentText;
    int availabilityResult = 0;
    HdaClient::AvailabilityInfo availability;
    int analysisResult = 0;
    std::vector<HdaClient::TagDataError> analysisErrors;

    // Observations.
    int creates = 0;
    int destroys = 0;
    int connects = 0;
    int disconnects = 0;
    int tagValueCalls = 0;
    int otherCalls = 0;   // every data operation except GetTagValues and PrecacheTagValues
    std::string connectString;
    std::vector<std::string> precached;  // tags in the order PrecacheTagValues was asked
    std::string instrument;
    std::string group;
    std::vector<std::string> tags;
    bool recordHandedClear = true;       // every availability record or text handed in was empty
};

// What a scripted browser plug-in answers, and what it was asked.
struct ScriptedBrowser {
    int createResult = 0;
    int connectResult = 0;  // the engine must ignore it
    std::map<std::string, std::vector<DataBrowserItem>> tree;  // path -> children; other paths fail with 2

    int creates = 0;
    int destroys = 0;
    int connects = 0;
    int disconnects = 0;
    std::string connectString;
    std::vector<std::string> browsedPaths;
};

// Exported by the scripted libraries: their one script (stays valid while the library is loaded).
using ScriptedHistoryFn = ScriptedHistory* (*)();
using ScriptedBrowserFn = ScriptedBrowser* (*)();
