// The report document's element store and output definition.
#include "Tessel/ReportDocument.h"

#include <map>
#include <utility>

namespace ReportTessel {

ReportElement::~ReportElement() = default;

struct ReportDocument::Body {
    OutputDef outputDef;
    std::function<std::string()> pdfNameWhenTaken;
    std::shared_ptr<const platform::RecordingClock> recordingClock;
    // Ordered, so listing gives ascending type ids.
    std::map<int, std::unique_ptr<ReportElement>> elements;
};

ReportDocument::ReportDocument() : m_body(std::make_unique<Body>()) {}

ReportDocument::~ReportDocument() = default;

ReportElement* ReportDocument::GetElement(int type, int* result) const
{
    const auto it = m_body->elements.find(type);
    const bool found = it != m_body->elements.end();
    if (result != nullptr) *result = found ? DOC_OK : DOC_ELEMENT_ABSENT;
    return found ? it->second.get() : nullptr;
}

int ReportDocument::SetElement(ReportElement* element)
{
    if (element == nullptr) return DOC_NULL_ARGUMENT;
    std::unique_ptr<ReportElement> owned(element);
    auto& elements = m_body->elements;

    // The element may already be ours: under its id (nothing to do), or under an id it no
    // longer carries because its Type was changed since. Either way it must not be owned twice.
    for (auto it = elements.begin(); it != elements.end(); ++it) {
        if (it->second.get() != element) continue;
        if (it->first == element->Type) {
            (void)owned.release();
            return DOC_OK;
        }
        (void)it->second.release();
        elements.erase(it);
        break;
    }

    // Make room first: if the node cannot be made, `owned` deletes the element and nothing
    // stored has changed.
    auto [slot, inserted] = elements.try_emplace(element->Type);
    (void)inserted;
    slot->second = std::move(owned);  // deletes the element stored before, if any
    return DOC_OK;
}

int ReportDocument::GetOutputDef(OutputDef* def) const
{
    if (def == nullptr) return DOC_NULL_ARGUMENT;
    *def = m_body->outputDef;
    return DOC_OK;
}

int ReportDocument::SetOutputDef(const OutputDef* def)
{
    if (def == nullptr) return DOC_NULL_ARGUMENT;
    m_body->outputDef = *def;
    return DOC_OK;
}

void ReportDocument::SetOutputFileName(const std::string& path)
{
    m_body->outputDef.PdfPath = path;
    m_body->pdfNameWhenTaken = nullptr;
}

void ReportDocument::SetRecordingClock(std::shared_ptr<const platform::RecordingClock> clock)
{
    m_body->recordingClock = std::move(clock);
}

const std::shared_ptr<const platform::RecordingClock>& ReportDocument::GetRecordingClock() const
{
    return m_body->recordingClock;
}

void ReportDocument::SetPdfNameWhenTaken(std::function<std::string()> next)
{
    m_body->pdfNameWhenTaken = std::move(next);
}

const std::function<std::string()>& ReportDocument::PdfNameWhenTaken() const { return m_body->pdfNameWhenTaken; }

int ReportDocument::GetAllElements(std::vector<ReportElement*>* elements) const
{
    if (elements == nullptr) return DOC_NULL_ARGUMENT;
    elements->reserve(elements->size() + m_body->elements.size());
    for (const auto& [type, element] : m_body->elements) elements->push_back(element.get());
    return DOC_OK;
}

unsigned int ReportDocument::GetElementCount() const
{
    return static_cast<unsigned int>(m_body->elements.size());
}

}  // namespace ReportTessel
