// The report creator's context: data connections through the data engine and the pre-reads.
#include "Docwright/CalcContext.h"

#include <exception>

#include "Docwright/SurveyTime.h"

namespace Docwright {

CalcContext::~CalcContext() { Clear(); }

void CalcContext::Clear()
{
    Begin(nullptr);
    connections_.clear();
    energyTags_.clear();
}

SourceConnection* CalcContext::FindConnection(const std::string& tag) const
{
    if (tag.size() < 2 || tag[0] != 'D' || tag[1] != 'S') return nullptr;
    const std::size_t dot = tag.find('.');
    if (dot == std::string::npos || dot < 3) return nullptr;
    const auto it = connections_.find(tag.substr(0, dot));
    return it == connections_.end() ? nullptr : it->second.get();
}

bool CalcContext::HasSource(const std::string& tag) const { return FindConnection(tag) != nullptr; }

int CalcContext::ReadRecorded(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                              std::vector<Fetchwell::DataValue>* out)
{
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::string name = ReadName(tag);
    return source->Connection->GetSingleTagValues(out, &name, from, to);
}

int CalcContext::Prepare(const VeskReportDef* definition)
{
    try {
        return PrepareSteps(definition);
    } catch (const std::exception&) {
        // A time in the data the calendar refuses, or memory running out.
        return CALC_FAILED;
    }
}

int CalcContext::PrepareSteps(const VeskReportDef* definition)
{
    if (definition == nullptr) return CALC_BAD_ARGUMENT;
    Clear();
    Begin(definition);

    const VeskReportDef::DataSource* sources[] = {&definition->DataSource1, &definition->DataSource2};
    for (int slot = 0; slot < 2; ++slot) {
        bool used = false;
        for (const VeskReportDef::Thermocouple& tc : definition->TcList) used = used || tc.DataSourceType == slot;
        if (!used) continue;
        const VeskReportDef::DataSource& source = *sources[slot];
        Fetchwell::DataSourceConnectionParam param;
        param.Type = source.SourceType;
        // A folder of history files always names its folder; an archive database only when told to.
        if (source.UseCustomArchive != 0 || source.SourceType == VeskReportDef::DataSource::SOURCE_TYPE_QUVO)
            param.Path = source.CustomArchive;
        Fetchwell::UniqueConnection connection;
        if (const int rc = Fetchwell::OpenOwnedConnection(&param, &connection); rc != 0) return rc;
        connections_["DS" + std::to_string(slot + 1)] = std::make_unique<SourceConnection>(&source, std::move(connection));
    }

    for (const VeskReportDef::Thermocouple& tc : definition->TcList)
        if (const int rc = PrecacheTcTag(TcTagName(*definition, tc), &tc); rc != 0) return rc;

    if ((definition->ReportContent & 0x10) != 0)
        for (const std::string& tag : definition->EnergyTrendList) PrecacheEnergyTag(tag);

    return ComputeSetpoints();
}

int CalcContext::PrecacheTcTag(const std::string& tag, const VeskReportDef::Thermocouple* tc)
{
    if (FindTcTag(tag) != nullptr) return CALC_OK;  // the first thermocouple on a tag stays recorded
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::vector<std::string> names{ReadName(tag)};
    const int rc = source->Connection->PrecacheTagValues(&names, GetReportStart(), GetReportEnd());
    if (rc == 0) {
        AddTcTag(tag, tc);
        return CALC_OK;
    }
    SetErrorText("Cannot get values for tag \"" + names.front() + "\" on the time interval from " +
                 DateTimeText(*GetReportStart()) + " to " + DateTimeText(*GetReportEnd()));
    return rc;
}

int CalcContext::PrecacheEnergyTag(const std::string& tag)
{
    if (IsEnergyTagCached(tag)) return CALC_OK;
    SourceConnection* source = FindConnection(tag);
    if (source == nullptr) return CALC_FAILED;
    const std::vector<std::string> names{ReadName(tag)};
    const int rc = source->Connection->PrecacheTagValues(&names, GetReportStart(), GetReportEnd());
    if (rc == 0) energyTags_.insert(tag);
    return rc;
}

}  // namespace Docwright
