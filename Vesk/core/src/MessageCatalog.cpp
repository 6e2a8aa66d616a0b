// The message catalogue: English defaults replaced by their lexicon texts under "MESSAGE_BOX".
#include "VeskCore/MessageCatalog.h"

#include "Lexicon/Lexicon.h"
#include "VeskCore/SurveyData.h"

namespace {

constexpr const char* kSection = "MESSAGE_BOX";

// Holding the function in a local static means it is constructed on first use, even if that
// happens while other static objects are still being initialised.
std::function<std::string()>& LanguageSource()
{
    static std::function<std::string()> source;
    return source;
}

std::string CurrentLanguage()
{
    // A source that has been set takes precedence over the survey data, even when it returns an
    // empty string; InitLexicon then falls back to "English".
    if (LanguageSource()) return LanguageSource()();
    return CSurveyData::GetInstance()->DisplayLanguage;
}

// A lexicon set up for the message texts of the current language.
void InitLexicon(CLexicon& lexicon)
{
    const std::string language = CurrentLanguage();
    lexicon.Init(language.empty() ? "English" : language.c_str(), kSection);
}

}  // namespace

// The array size is part of the definition, so adding or removing a message means changing 23 here
// and in the class declaration. "%s" marks the place that FormatMessage fills.
const CMessageCatalog::DefaultText CMessageCatalog::kDefaults[23] = {
    {"DATA_CFG_NOT_COMPLETE", "Data configuration for report is not complete, please check your settings"},
    {"UNHANDLED_GENERATE_ERROR", "Unhandled GenerateReport Error"},
    {"SETPOINT_NO_VALUE", "Setpoint has no value, so no tolerance can be entered"},
    {"GET_ITEM_LIST_EXCEPTION", "GetItemList() Exception!"},
    {"REPORT_NUMBER_FOR_UPLOAD", "Report Number must be specified for uploading"},
    {"GENERATE_REPORT_BEFORE_UPLOAD", "Report must be generated before uploading"},
    {"UPLOAD_COMPLETE", "Data uploaded"},
    {"UPLOAD_FAILED", "ERROR: Failed to upload data"},
    {"REPORT_BAD_TIME_PERIOD", "Time period for survey report is not correct, please check your settings! "
                               "(Report start and Report end on the data source page)"},
    {"REPORT_GENERATION_COMPLETE", "Report generation completed"},
    {"REPORT_NNN_UPDATED", "Report %s has been updated"},
    {"PROFILE_LOADED_OK", "Profile was successfully loaded"},
    {"DELETE_PROFILE_INFO", "Do you want to delete the selected profile?"},
    {"ENGINEER_NAME_EXIST", "This name already exist, please enter another name"},
    {"CLOSE_PROGRAMM_INFO", "Save changes?"},
    {"CLASS_ALREADY_EXIST", "Please, enter another class name or edit existing class definition."},
    {"RANGE_OVERLAP", "Range overlapping"},
    {"WRONG_RANGE", "Wrong range"},
    {"ENERGY_TREND_BAD_SETTINGS", "Energy Trend is not configured. Please configure it properly or disable this item."},
    {"STABILITY_CRITERIA_BAD_SETTINGS", "Stability criteria is not configured properly"},
    {"GENERATED_REPORT_SAVE_FAILED", "Failed to save generated report data"},
    {"DATA_SRC_NOT_CONNECTED", "Data Source is not connected!"},
    {"DATA_ANALYSIS_BAD_TIME_PERIOD", "Time period for data analysis is not correct!"},
};

// The instance is created on the first call and never deleted, so it stays usable while the
// program shuts down.
CMessageCatalog* CMessageCatalog::GetInstance()
{
    static CMessageCatalog* instance = new CMessageCatalog();
    return instance;
}

// Set this before the first GetInstance, whose constructor already translates the table; after
// that, RetranslateAll is needed for the new language to reach the stored texts.
void CMessageCatalog::SetLanguageSource(std::function<std::string()> source) { LanguageSource() = std::move(source); }

CMessageCatalog::CMessageCatalog()
{
    for (const DefaultText& d : kDefaults) table_[d.Id] = d.English;
    Translate();
}

void CMessageCatalog::Translate()
{
    CLexicon lexicon;
    InitLexicon(lexicon);
    // This also covers ids that GetMessage added later, since they live in the same table.
    for (auto& [id, text] : table_) text = lexicon.GetTranslatedStr(id.c_str(), text.c_str());
}

void CMessageCatalog::RetranslateAll() { Translate(); }

// An id missing from the table is looked up in the lexicon once and then stored, so later calls
// skip the lexicon. The returned reference is out itself.
std::string& CMessageCatalog::GetMessage(std::string& out, const std::string& id)
{
    if (const auto found = table_.find(id); found != table_.end()) {
        out = found->second;
        return out;
    }
    // A separate string keeps id intact until the entry is stored, even if the caller passes one
    // string as both out and id.
    std::string text;
    TranslateMessage(text, id);
    table_[id] = text;
    out = text;
    return out;
}

std::string& CMessageCatalog::TranslateMessage(std::string& out, const std::string& id)
{
    CLexicon lexicon;
    InitLexicon(lexicon);
    // The id serves as its own default text. The table is neither read nor changed here.
    out = lexicon.GetTranslatedStr(id.c_str(), id.c_str());
    return out;
}

std::string CMessageCatalog::FormatMessage(const std::string& id, const std::string& value)
{
    std::string text;
    GetMessage(text, id);
    return ReplacePercentS(text, value);
}

// Replaces every "%s" and copies all else, including a lone "%". With "17", "Report %s has been
// updated" becomes "Report 17 has been updated". Inserted text is not scanned again, so a "%s"
// inside value stays as it is.
std::string ReplacePercentS(const std::string& text, const std::string& value)
{
    std::string out;
    out.reserve(text.size() + value.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out += value;
            // Steps over the "s"; the loop's own increment has only passed the "%".
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
