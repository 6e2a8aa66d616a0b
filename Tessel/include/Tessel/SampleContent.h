// The process-wide switch that makes element constructors fill in sample content.
#pragma once

namespace ReportTessel {

// While on, every TextParamDef and every report element default constructor fills in the
// sample content of a complete report (the fixture the report generator is tried on). Off at
// start; nothing in the system turns it on. Affects only objects constructed afterwards.
void SetElementConstructor(bool on);

// The current state of the switch.
bool GetElementConstructor();

// Sets the switch for one scope and restores the previous state when the scope ends.
class ElementConstructorScope {
public:
    explicit ElementConstructorScope(bool on) : m_previous(GetElementConstructor()) { SetElementConstructor(on); }
    ~ElementConstructorScope() { SetElementConstructor(m_previous); }
    ElementConstructorScope(const ElementConstructorScope&) = delete;
    ElementConstructorScope& operator=(const ElementConstructorScope&) = delete;

private:
    bool m_previous;
};

}  // namespace ReportTessel
