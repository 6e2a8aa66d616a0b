// Historical-data-access commands: command-wide parameters and the functions to evaluate.
#pragma once

#include "Keelson/HdaFunction.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// Result codes: 0 success, 3 out of memory, 5 a null output pointer, 6 not found.

class HdaCommandParam {
public:
    static constexpr int TYPE_TIME_PERIOD = 0;

    virtual ~HdaCommandParam();
    virtual int GetType() const = 0;
    virtual HdaCommandParam* Clone() const = 0;  // null when it cannot be allocated
    static void DestroyClone(HdaCommandParam* param);

protected:
    HdaCommandParam() = default;
    HdaCommandParam(const HdaCommandParam&) = default;
    HdaCommandParam& operator=(const HdaCommandParam&) = default;
};

// Start, end and a third time carried with the period (no meaning to the library), all the
// initial time 1970-02-01 00:00:00 until set, and a batch definition name.
class HdaCommandParamTimePeriod : public HdaCommandParam {
public:
    HdaCommandParamTimePeriod();
    HdaCommandParamTimePeriod(const HdaCommandParamTimePeriod& other);
    ~HdaCommandParamTimePeriod() override;
    HdaCommandParamTimePeriod& operator=(const HdaCommandParamTimePeriod& other);
    int GetType() const override;
    HdaCommandParam* Clone() const override;

    int SetTimePeriod(const SYSTEMTIME& start, const SYSTEMTIME& end, const SYSTEMTIME& third);
    int GetTimePeriod(SYSTEMTIME* start, SYSTEMTIME* end, SYSTEMTIME* third) const;  // 5 for any null
    void SetBatchDefName(const char* name);
    int GetBatchDefName(char** name) const;
    int DestroyString(char* text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Owns clones of its parameters and copies of its functions; the context (null in a new
// command) is a caller's value, never dereferenced.
class HdaCommand {
public:
    HdaCommand();
    HdaCommand(const HdaCommand& other);
    ~HdaCommand();
    HdaCommand& operator=(const HdaCommand& other);

    void SetContext(void* context);
    void* GetContext() const;
    int AddParam(const HdaCommandParam& param);  // 3 when the clone fails
    // No parameters: a null array and 0. Otherwise a new array of the command's own pointers;
    // release only the array. Pointers stay valid while the command and its lists are unchanged.
    int GetParamList(HdaCommandParam*** params, int* count) const;
    int DestroyParamList(HdaCommandParam** params, int count) const;
    int AddFunction(const HdaFunction& function);
    // Always a new array of the command's own function pointers, also when there are none.
    int GetFunctionList(HdaFunction*** functions, int* count) const;
    int DestroyFunctionList(HdaFunction** functions, int count) const;

private:
    friend class HdaCommandHelper;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaCommandHelper {
public:
    explicit HdaCommandHelper(HdaCommand* command) : c_(command) {}

    int AddParam(const HdaCommandParam& param) { return c_->AddParam(param); }
    int AddFunction(const HdaFunction& function) { return c_->AddFunction(function); }
    int GetParamList(std::vector<HdaCommandParam*>* params) const;  // appends own pointers
    int GetFunctionList(std::vector<HdaFunction*>* functions) const;
    // Of the first time-period parameter; 6 when the command has none.
    int GetTimePeriod(SYSTEMTIME* start, SYSTEMTIME* end, SYSTEMTIME* third) const;
    int GetTimePeriodBatchDef(std::string* name) const;

private:
    const HdaCommandParamTimePeriod* FirstTimePeriod() const;
    HdaCommand* c_;
};

}  // namespace Vemra
