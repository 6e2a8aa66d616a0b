// The historical-data-access model: functions, commands, results and SQL tables, with their
// ownership rules (ASan checks the self-assignment and own-list cases).
#include "Keelson/HdaCommand.h"
#include "Keelson/HdaFunction.h"
#include "Keelson/HdaResult.h"
#include "Keelson/HdaSqlTable.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace Vemra;

// Exercises functions, commands, results and SQL tables mainly for who owns what. Some setters
// clone their argument, others take over the pointer, and some getters return arrays that the
// caller must hand back to a destroy method. The tests therefore change or delete a source, feed
// an object its own list, or assign it to itself, and then read everything again. Day and IntValue
// supply recognisable times and numbers for those checks. Where a status is tested, 0 means
// success and 5 a refused argument.
SYSTEMTIME Day(int d) { return SYSTEMTIME{2021, 3, 0, static_cast<std::uint16_t>(d), 0, 0, 0, 0}; }

Data::Value IntValue(int v)
{
    Data::Value value;
    value.SetValue(VARIANT::I4(v));
    return value;
}

TEST(HdaFunction, ParametersAreClonedAndFoundByType)
{
    HdaFunction f;
    HdaFunctionHelper h(&f);
    HdaFunctionParamSql sql;
    ASSERT_EQ(sql.SetText("select 1", 1), 0);
    EXPECT_EQ(sql.GetType(), HdaFunctionParam::TYPE_DYNAMIC_SQL);
    EXPECT_EQ(h.AddParameter(sql), 0);
    // The 1 passed to SetText makes this parameter report TYPE_DYNAMIC_SQL, so a search for
    // TYPE_SQL must come back empty.
    EXPECT_EQ(h.FindParamByType(HdaFunctionParam::TYPE_SQL), nullptr);
    HdaFunctionParam* found = h.FindParamByType(HdaFunctionParam::TYPE_DYNAMIC_SQL);
    ASSERT_NE(found, nullptr);
    // A different address shows that the function holds a clone; found belongs to the function and
    // is not freed here.
    EXPECT_NE(found, &sql);
    char* text = nullptr;
    ASSERT_EQ(dynamic_cast<HdaFunctionParamSql*>(found)->GetText(&text), 0);
    EXPECT_STREQ(text, "select 1");
    // GetText hands out an allocated string that goes back through DestroyString.
    sql.DestroyString(text);
    EXPECT_EQ(sql.DestroyString(nullptr), 5);
    EXPECT_EQ(sql.SetText(nullptr, 0), 5);

    HdaFunctionParamValueRange range;
    const VARIANT lo = VARIANT::I4(1);
    const VARIANT hi = VARIANT::I4(10);
    ASSERT_EQ(range.SetValueRange(&lo, &hi), 0);
    h.AddParameter(range);
    VARIANT a;
    VARIANT b;
    // The value range is looked up by its bare type number, 3. The cast is not checked, so a
    // changed number would end in a null dereference.
    ASSERT_EQ(dynamic_cast<HdaFunctionParamValueRange*>(h.FindParamByType(3))->GetValueRange(&a, &b), 0);
    EXPECT_EQ(a, VARIANT::I4(1));
    EXPECT_EQ(b, VARIANT::I4(10));
    EXPECT_EQ(range.SetValueRange(nullptr, &hi), 5);

    std::vector<HdaFunctionParam*> params;
    EXPECT_EQ(h.GetParameterList(&params), 0);
    EXPECT_EQ(params.size(), 2U);
    HdaFunctionParam** array = nullptr;
    int count = 3;
    // Starting from 3 shows that count is written. The function is a temporary, which does no harm
    // because an empty list yields null.
    EXPECT_EQ(HdaFunction().GetParameterList(&array, &count), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(f.GetParameterList(nullptr, &count), 5);
}

TEST(HdaFunction, CopiesShareNoParameterAndSelfAssignmentIsSafe)
{
    // Lives on the heap so that it can be deleted while the copy is still in use.
    auto* source = new HdaFunction;
    source->SetType(4);
    HdaFunctionParamSqlQuery query;
    HdaFunctionParamSqlQueryHelper(&query).SetParams("first", "second");
    source->AddParameter(query);
    source->AddParameter(HdaFunctionParamSpecPoint());
    HdaFunction copy(*source);
    std::vector<HdaFunctionParam*> a;
    std::vector<HdaFunctionParam*> b;
    HdaFunctionHelper(source).GetParameterList(&a);
    HdaFunctionHelper(&copy).GetParameterList(&b);
    ASSERT_EQ(a.size(), 2U);
    ASSERT_EQ(b.size(), 2U);
    EXPECT_NE(a[0], b[0]);
    EXPECT_NE(a[1], b[1]);
    // From here on the pointers in a dangle; only those in b and the copy itself may be used.
    delete source;

    copy = std::as_const(copy);  // self-assignment
    HdaFunction& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetType(), 4);
    std::string first;
    std::string second;
    // Type 9 is the SQL query parameter. Its strings have to survive the deletion of the source
    // and both self-assignments.
    HdaFunctionParamSqlQueryHelper(dynamic_cast<HdaFunctionParamSqlQuery*>(HdaFunctionHelper(&copy).FindParamByType(9)))
        .GetParams(&first, &second);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "second");
}

TEST(HdaFunction, AlarmFilterListOwnsClones)
{
    AlarmFilterStatic s1;
    AlarmFilterDynamic d1;
    // These filters live on the stack, so the parameter must clone them; deleting the pointers it
    // is given would be invalid.
    AlarmFilter* mine[] = {&s1, &d1};
    HdaFunctionParamAlarmFilterList list;
    list.SetFilterList(mine, 2);
    AlarmFilter** held = nullptr;
    int count = 0;
    list.GetFilterList(&held, &count);
    ASSERT_EQ(count, 2);
    EXPECT_NE(held[0], &s1);
    EXPECT_EQ(held[1]->GetType(), AlarmFilter::FT_DYNAMIC);
    // The parameter's own filters back in: cloned before the old ones are freed.
    list.SetFilterList(held, count);
    list.DeleteFilterList(held, count);
    list.GetFilterList(&held, &count);
    EXPECT_EQ(count, 2);
    list.DeleteFilterList(held, count);

    HdaFunctionParamAlarmFilterList copy(list);
    copy = std::as_const(copy);  // self-assignment
    // A null array empties the list whatever the count says: 5 is passed and 0 is read back. The
    // copy made earlier keeps its two filters.
    list.SetFilterList(nullptr, 5);
    list.GetFilterList(&held, &count);
    EXPECT_EQ(count, 0);
    list.DeleteFilterList(held, count);
    copy.GetFilterList(&held, &count);
    EXPECT_EQ(count, 2);
    copy.DeleteFilterList(held, count);
    EXPECT_EQ(s1.GetType(), AlarmFilter::FT_EXTERNAL);  // the caller's filters are untouched
}

TEST(HdaFunction, SmallParameters)
{
    Core::Hda::BatchPeriodDef def;
    // The setter takes a plain char*, hence the cast. It must not write through the pointer, which
    // leads to a string literal.
    def.SetBatchIdStart(const_cast<char*>("B-1"));
    def.SetBatchIdEnd(const_cast<char*>("B-9"));
    char* id = nullptr;
    ASSERT_EQ(def.GetBatchIdStart(&id), 0);
    EXPECT_STREQ(id, "B-1");
    def.DestroyString(id);
    def.SetCount(3);
    HdaFunctionParamBatchInfo info;
    info.SetBatchPeriodDef(def);
    // Reading into a second definition shows that both the count and the strings pass through
    // info.
    Core::Hda::BatchPeriodDef out;
    info.GetBatchPeriodDef(&out);
    EXPECT_EQ(out.GetCount(), 3);
    ASSERT_EQ(out.GetBatchIdEnd(&id), 0);
    EXPECT_STREQ(id, "B-9");
    out.DestroyString(id);

    HdaFunctionParamLimit limit;
    const HdaFunctionParamLimit::LimitParam l{1, 2, 3};
    EXPECT_EQ(limit.SetLimit(&l), 0);
    HdaFunctionParamLimit::LimitParam got;
    // Clone returns an object the caller owns; unique_ptr deletes it through the base class.
    std::unique_ptr<HdaFunctionParam> clone(limit.Clone());
    EXPECT_EQ(dynamic_cast<HdaFunctionParamLimit*>(clone.get())->GetLimit(&got), 0);
    EXPECT_EQ(got.third, 3);
    EXPECT_EQ(limit.GetLimit(nullptr), 5);

    HdaFunctionParamBatchIdList ids;
    ids.SetTimeRange(Day(1), Day(2));
    SYSTEMTIME start;
    SYSTEMTIME end;
    ids.GetTimeRange(&start, &end);
    EXPECT_EQ(end, Day(2));

    HdaFunctionParamItemAddress address;
    ItemAddress a;
    a.SetPlainAddress("x/y");
    EXPECT_EQ(address.SetItemAddress(&a), 0);
    ItemAddress back;
    EXPECT_EQ(address.GetItemAddress(&back), 0);
    EXPECT_TRUE(back.IsEqual(a));
    EXPECT_EQ(address.SetItemAddress(nullptr), 5);

    int object = 0;
    HdaFunctionParamObject obj;
    EXPECT_EQ(obj.GetObjectPtr(), nullptr);
    // Only the address is kept: the copy returns the same pointer, and the parameter must not free
    // it, since object is a local variable.
    obj.SetObjectPtr(&object);
    HdaFunctionParamObject objCopy(obj);
    EXPECT_EQ(objCopy.GetObjectPtr(), &object);
    EXPECT_EQ(objCopy.GetType(), HdaFunctionParam::TYPE_OBJECT);
}

TEST(HdaCommand, ParametersFunctionsAndCopies)
{
    HdaCommandParamTimePeriod period;
    period.SetTimePeriod(Day(1), Day(2), Day(3));
    period.SetBatchDefName("night shift");
    auto* source = new HdaCommand;
    HdaCommandHelper h(source);
    h.AddParam(period);
    // Adding the same period twice must give two separate clones, which the comparison of
    // params[0] and params[1] checks.
    h.AddParam(period);
    period.SetTimePeriod(Day(9), Day(9), Day(9));  // the command holds clones
    HdaFunction f;
    f.AddParameter(HdaFunctionParamSpecPoint());
    h.AddFunction(f);

    std::vector<HdaCommandParam*> params;
    EXPECT_EQ(h.GetParamList(&params), 0);
    ASSERT_EQ(params.size(), 2U);
    EXPECT_NE(params[0], params[1]);
    SYSTEMTIME s;
    SYSTEMTIME e;
    SYSTEMTIME t;
    EXPECT_EQ(h.GetTimePeriod(&s, &e, &t), 0);
    // Day(3) and not Day(9): the change made after adding does not reach the command.
    EXPECT_EQ(t, Day(3));
    std::string name;
    EXPECT_EQ(h.GetTimePeriodBatchDef(&name), 0);
    EXPECT_EQ(name, "night shift");

    HdaCommand copy(*source);
    delete source;
    copy = std::as_const(copy);  // self-assignment
    HdaCommandHelper c(&copy);
    params.clear();
    c.GetParamList(&params);
    ASSERT_EQ(params.size(), 2U);
    // Looks at the second clone, so the copy is checked beyond its first parameter.
    EXPECT_EQ(dynamic_cast<HdaCommandParamTimePeriod*>(params[1])->GetTimePeriod(&s, &e, &t), 0);
    EXPECT_EQ(s, Day(1));
    std::vector<HdaFunction*> functions;
    EXPECT_EQ(c.GetFunctionList(&functions), 0);
    ASSERT_EQ(functions.size(), 1U);
    // The copy has to reach down to the parameters inside each function, as the source command is
    // already gone.
    EXPECT_NE(HdaFunctionHelper(functions[0]).FindParamByType(HdaFunctionParam::TYPE_SPEC_POINT), nullptr);
}

TEST(HdaCommand, EmptyListsAndMissingPeriod)
{
    HdaCommand command;
    // A non-null junk pointer shows that an empty parameter list resets it to null. The function
    // list differs: it returns an array even when empty, which must be destroyed.
    HdaCommandParam** params = reinterpret_cast<HdaCommandParam**>(1);
    int count = 4;
    EXPECT_EQ(command.GetParamList(&params, &count), 0);
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(count, 0);
    HdaFunction** functions = nullptr;
    EXPECT_EQ(command.GetFunctionList(&functions, &count), 0);
    EXPECT_NE(functions, nullptr);  // an allocated empty array
    EXPECT_EQ(count, 0);
    command.DestroyFunctionList(functions, count);
    EXPECT_EQ(command.GetFunctionList(nullptr, &count), 5);

    // A parameter that is not a time period.
    struct Other : HdaCommandParam {
        int GetType() const override { return 7; }
        // The command keeps what Clone returns, so this must be a new object; the Other() passed
        // to AddParam is a temporary.
        HdaCommandParam* Clone() const override { return new Other(*this); }
    };
    command.AddParam(Other());
    SYSTEMTIME s;
    // Code 6 says that no time period was found, as opposed to 5 for a bad pointer. Passing s
    // three times is harmless, as its content is not read.
    EXPECT_EQ(HdaCommandHelper(&command).GetTimePeriod(&s, &s, &s), 6);
    std::string name;
    EXPECT_EQ(HdaCommandHelper(&command).GetTimePeriodBatchDef(&name), 6);
    HdaCommandParamTimePeriod period;
    EXPECT_EQ(period.GetTimePeriod(&s, nullptr, &s), 5);
}

TEST(HdaResult, ValueListsOwnTheirSamples)
{
    HdaFunctionResultValueList list;
    HdaFRVLHelper h(&list);
    // The list takes over these pointers, so the test never deletes them. The next call passes
    // samples by value, and both calls append, which gives four.
    h.SetTvqList(std::vector<Tvq*>{new Tvq(IntValue(1)), new Tvq(IntValue(2))});
    h.SetTvqList(std::vector<Tvq>{Tvq(IntValue(3)), Tvq(IntValue(4))});
    std::vector<Tvq*> samples;
    h.GetTvqList(&samples);
    ASSERT_EQ(samples.size(), 4U);
    // Passing the list's own samples back appends copies instead of owning them twice.
    list.SetTvqList(samples.data(), 2);
    samples.clear();
    h.GetTvqList(&samples);
    // Four samples plus copies of the first two.
    EXPECT_EQ(samples.size(), 6U);

    h.SetTvqDescList({{1, 2}, {3, 4}});
    auto* copy = new HdaFunctionResultValueList(list);
    list = std::as_const(list);  // self-assignment
    {
        // gone dies at the end of the block, so the assignment from it has to copy the samples
        // deeply.
        HdaFunctionResultValueList gone(*copy);
        *copy = gone;
    }
    std::vector<Tvq*> copied;
    HdaFRVLHelper(copy).GetTvqList(&copied);
    ASSERT_EQ(copied.size(), 6U);
    EXPECT_NE(copied[0], samples[0]);
    // The samples run 1, 2, 3, 4 and then the two copies, so index 3 holds 4.
    EXPECT_EQ(*copied[3]->GetValue()->GetValue().lVal(), 4);
    std::vector<TvqListElementDescription> desc;
    HdaFRVLHelper(copy).GetTvqDescList(&desc);
    ASSERT_EQ(desc.size(), 2U);
    EXPECT_EQ(desc[1].second, 4);
    delete copy;

    Tvq** array = nullptr;
    int count = 0;
    EXPECT_EQ(list.GetTvqList(nullptr, &count), 5);
    EXPECT_EQ(list.DestroyTvqList(nullptr), 5);
    // The array comes from a temporary and is destroyed through another list, so it must not
    // depend on the object that made it.
    ASSERT_EQ(HdaFunctionResultValueList().GetTvqList(&array, &count), 0);
    EXPECT_EQ(count, 0);
    list.DestroyTvqList(array);

    HdaFunctionResultVLC vlc;
    HdaFRVLCHelper c(&vlc);
    c.SetConditionValueList({true, false, true});
    HdaFunctionResultVLC vlcCopy(vlc);
    std::vector<bool> conditions;
    HdaFRVLCHelper(&vlcCopy).GetConditionValueList(&conditions);
    EXPECT_EQ(conditions, (std::vector<bool>{true, false, true}));
}

TEST(HdaResult, AlarmAndBatchLists)
{
    HdaFunctionResultAlarmList alarms;
    // AddAlarm returns 1 and stores nothing: the count is still 0 two lines on.
    EXPECT_EQ(alarms.AddAlarm(Alarm()), 1);
    EXPECT_EQ(alarms.SetAlarmList(nullptr, 3), 5);
    EXPECT_EQ(alarms.GetAlarmCount(), 0);
    const Alarm two[2];
    EXPECT_EQ(alarms.SetAlarmList(two, 2), 0);
    Alarm* list = nullptr;
    int count = 0;
    ASSERT_EQ(alarms.GetAlarmList(&list, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(alarms.DestroyAlarmList(list), 0);
    EXPECT_EQ(alarms.DestroyAlarmList(nullptr), 5);

    HdaBatchIdInfo id;
    EXPECT_EQ(id.SetId("charge 7"), 0);
    // A refused null leaves the earlier id in place, as the text read next shows.
    EXPECT_EQ(id.SetId(nullptr), 5);
    char* text = nullptr;
    ASSERT_EQ(id.GetId(&text), 0);
    EXPECT_STREQ(text, "charge 7");
    id.DestroyString(text);
    id.SetEndTime(Day(5));
    HdaFunctionResultBatchIdList batches;
    EXPECT_EQ(batches.SetBatchIdList(&id, 1), 0);
    HdaBatchIdInfo* ids = nullptr;
    ASSERT_EQ(batches.GetBatchIdList(&ids, &count), 0);
    ASSERT_EQ(count, 1);
    // The end time was set on id before the call, so finding it here shows that the whole record
    // was copied.
    EXPECT_EQ(ids[0].GetEndTime(), Day(5));
    batches.DestroyBatchIdList(ids);
}

TEST(HdaResult, CommandResultOwnsFunctionResults)
{
    // The table and the context outlive the result and live on the stack; the SQL result refers to
    // them and must not free them.
    HdaSqlTableData table;
    int context = 0;
    {
        HdaCommandResult result;
        HdaCommandResultHelper h(&result);
        auto* sql = new HdaFunctionResultSqlQuery;
        sql->SetData(&table);
        sql->SetContext(&context);
        // Success passes ownership of sql to the command result, so the test does not delete it.
        EXPECT_EQ(h.AddFunctionResult(sql), 0);
        EXPECT_EQ(h.AddFunctionResult(sql), 5);  // owned once only
        EXPECT_EQ(h.AddFunctionResult(new HdaFunctionResultObject), 0);
        EXPECT_EQ(result.AddFunctionResult(nullptr), 5);
        std::vector<HdaFunctionResult*> results;
        EXPECT_EQ(h.GetHdaFunctionResultList(&results), 0);
        ASSERT_EQ(results.size(), 2U);
        // Results keep the order in which they were added.
        EXPECT_EQ(results[0]->GetContext(), &context);
        HdaSqlTableData* data = nullptr;
        EXPECT_EQ(dynamic_cast<HdaFunctionResultSqlQuery*>(results[0])->GetData(&data), 0);
        EXPECT_EQ(data, &table);
    }  // ASan reports a leak or a double delete of the function results otherwise
    // The result owns its function results through pointers, so copying is ruled out at compile
    // time.
    static_assert(!std::is_copy_constructible_v<HdaCommandResult>);
    static_assert(!std::is_copy_assignable_v<HdaCommandResult>);
}

TEST(HdaSqlTable, CopiesAreDeepAndOwnershipIsSafe)
{
    auto* table = new HdaSqlTableData;
    HdaSqlTableDataHelper h(table);
    h.SetColumnNameList({"a", "b", "c"});
    std::vector<HdaSqlTableRecord*> rows;
    for (int r = 0; r < 2; ++r) {
        auto* record = new HdaSqlTableRecord;
        // Cell values count up by row and column: row 1 holds 3, 4 and 5. The three locals die
        // with each pass, so the record must copy them.
        Data::Value v0 = IntValue(r * 3);
        Data::Value v1 = IntValue(r * 3 + 1);
        Data::Value v2 = IntValue(r * 3 + 2);
        HdaSqlTableRecordHelper(record).SetValueList({&v0, &v1, &v2});
        rows.push_back(record);
    }
    // The table takes over the records; deleting the table is the only release they get.
    h.SetRecordList(rows);
    HdaSqlTableData copy(*table);
    delete table;

    std::vector<HdaSqlTableRecordHelper> records;
    HdaSqlTableDataHelper(&copy).GetRecordList(&records);
    ASSERT_EQ(records.size(), 2U);
    // The counter runs on across both rows, from 0 to 5, so swapped rows or columns would fail as
    // well as lost values.
    int expected = 0;
    for (const HdaSqlTableRecordHelper& r : records) {
        std::vector<Data::Value*> values;
        r.GetValueList(&values);
        ASSERT_EQ(values.size(), 3U);
        for (const Data::Value* v : values) EXPECT_EQ(*v->GetValue().lVal(), expected++);
    }
    std::vector<std::string> names;
    HdaSqlTableDataHelper(&copy).GetColumnNameList(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    // The record's own values back in, the table's own records back in, and self-assignment.
    HdaSqlTableRecord* first = records[0].GetRecord();
    std::vector<Data::Value*> own;
    records[0].GetValueList(&own);
    HdaSqlTableRecordHelper(first).SetValueList(own);
    *first = *first;
    HdaSqlTableRecordHelper(first).SetValueList({nullptr});  // null values are skipped
    std::vector<Data::Value*> after;
    records[0].GetValueList(&after);
    // An empty result shows that SetValueList replaces the old values and does not append.
    EXPECT_TRUE(after.empty());
    HdaSqlTableRecord** list = nullptr;
    int count = 0;
    ASSERT_EQ(copy.GetRecordList(&list, &count), 0);
    copy.SetRecordList(list, count);
    copy.SetRecordList(list, count);
    // Passing the same list twice works only if the first call keeps the records it was given. The
    // array from GetRecordList still has to be released afterwards.
    copy.DestroyRecordList(list, count);
    HdaSqlTableRecord* again[] = {records[1].GetRecord(), records[1].GetRecord()};
    copy.SetRecordList(again, 2);  // one record twice: kept once, copied once; the first row is freed
    copy = std::as_const(copy);  // self-assignment
    EXPECT_EQ(copy.GetRecordList(&list, &count), 0);
    // The doubled record counts as two rows, the original and its copy. The pointers first and
    // records[0] are no longer valid by now.
    EXPECT_EQ(count, 2);
    copy.DestroyRecordList(list, count);

    char** columns = nullptr;
    HdaSqlTableData empty;
    ASSERT_EQ(empty.GetColumnNameList(&columns, &count), 0);
    EXPECT_EQ(count, 0);
    empty.DestroyColumnList(columns, count);
    // The helper still refers to the table deleted earlier, so it has to be pointed at the copy
    // before it is used again.
    h = HdaSqlTableDataHelper(&copy);
    // An empty vector clears the column names here, unlike the alarm wrappers, which ignore empty
    // input.
    h.SetColumnNameList({});
    names.clear();
    h.GetColumnNameList(&names);
    EXPECT_TRUE(names.empty());
}

}  // namespace
