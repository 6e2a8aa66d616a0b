// Read-only functions of the report-layout tables and the binding of their nested records.
#include "LayoutTables.h"

#include <new>

namespace VESKDB_NS {

namespace {

// Holds the one registered observer and the context pointer handed back to it unchanged. Both
// start null, so lookups go unreported until DbSetLayoutLookupObserver stores a function here.
// Single-row reads reach it through Tell; the list and array reads do not.
struct LookupWatch {
    LayoutLookupObserver observer = nullptr;
    void* context = nullptr;
};

// The pair is a function-local static, so it is initialised on first use whatever order the static
// initialisers of other source files run in.
LookupWatch& Watch()
{
    static LookupWatch watch;
    return watch;
}

// The LayoutLookup built here is a local of this call, so an observer that needs its contents
// later has to keep its own copy. A lookup by number passes an empty text, and a lookup by text
// passes key 0.
void Tell(const char* table, const char* by, int key, const std::string& text, bool found)
{
    const LookupWatch& watch = Watch();
    // Leaving here skips the string copies below when nobody listens.
    if (watch.observer == nullptr) return;
    LayoutLookup lookup;
    lookup.Table = table;
    lookup.By = by;
    lookup.Key = key;
    lookup.Text = text;
    lookup.Found = found;
    watch.observer(lookup, watch.context);
}

// GetRowWhere, told to the observer as a read by `by` of `key`.
template <class T>
int LookUp(T* record, const char* by, int key, const std::string& filter, std::initializer_list<int> keys)
{
    // GetRowWhere answers 0 whether or not a row matched, so the hit or miss has to come back
    // through this flag.
    bool found = false;
    const int rc = GetRowWhere(record, filter, keys, &found);
    // A miss is reported too, with Found false. A null record (code 4) is not reported, and
    // neither is a failed statement, because its exception leaves before this line.
    if (rc == 0) Tell(Table<T>().name, by, key, {}, found);
    return rc;
}

// BindByKey for the rows a layout record names in its REF_ columns, told to the observer.
template <class T>
int BindLayoutKey(SharedPtr<T>& holder, int key)
{
    // Turns a failed statement into a return code, so the holder steps can be chained on codes
    // instead of exceptions.
    return Guarded([&] {
        // GetRowWhere takes the same lock again further down, so DbMutex must let the thread that
        // holds it lock it once more. Holding it from here keeps the replacement of the holder's
        // record and the read that fills it together.
        DbLock lock(DbMutex());
        // Starts from a new default record, so a key without a row yields defaults and not the
        // values of the record held before. If the allocation fails the holder is empty, and the
        // lookup answers 4 for it.
        Renew(holder);
        return LookUp(holder.Get(), "PK_Id", key, " where [PK_Id]=?", {key});
    });
}

// The rows of a layout table whose report element has a given type id.
template <class T>
std::string ElementJoin()
{
    // The table name is put in brackets and used to qualify the join column. For VeTable the text
    // becomes " inner join [VeReportElement] on [VeTable].[REF_ReportElementId] =
    // [VeReportElement].[PK_Id] where [VeReportElement].[ElementId]=?". It starts with a space
    // because it is appended directly to the select statement.
    const std::string table = std::string("[") + Table<T>().name + "]";
    return " inner join [VeReportElement] on " + table +
           ".[REF_ReportElementId] = [VeReportElement].[PK_Id] where [VeReportElement].[ElementId]=?";
}

// Loads a text format and then the font it names, so the caller gets both levels filled. A key
// without a row still answers 0, and the font lookup then uses the REF_FontId of a default record.
int BindTextParam(SharedPtr<VeTextParam>& holder, int key)
{
    Renew(holder);
    const int rc = DbGetVeTextParam(holder.Get(), key);
    // The exported getter has its own Guarded, so a failed statement arrives here as code 8 and
    // not as an exception. The code must be checked, or the font would be looked up for a format
    // that was never read.
    return rc != 0 ? rc : DbBindVeTextParam(holder.Get());
}

// Goes one level deeper than BindTextParam: the title is read first, then DbBindVeTableTitle loads
// its text format, which in turn loads the font. The title has to be read before it is bound,
// because its REF_TextParamId selects the format.
int BindTitle(SharedPtr<VeTableTitle>& holder, int key)
{
    Renew(holder);
    const int rc = DbGetVeTableTitle(holder.Get(), key);
    return rc != 0 ? rc : DbBindVeTableTitle(holder.Get());
}

// Appends the owner's child rows, then binds every element of the array, those it held before
// included.
template <class T>
int BindChildren(SharedArray<SharedPtr<T>>& array, int owner, int (*bind)(T*))
{
    // The read appends and does not clear, so binding the same owner twice leaves its rows in the
    // array twice. With 2 elements already held and 3 rows read, the loop below binds 5.
    int rc = ArrayRowsByParent(&array, owner);
    // A null `bind` marks a child type without nested records, whose rows are complete once read.
    // On an error, rows already appended stay in the array without being bound.
    if (rc != 0 || bind == nullptr) return rc;
    for (unsigned int i = 0; i < array.GetCount(); ++i) {
        rc = bind(array.GetAt(i).Get());
        // The elements before the failing one stay bound; those after it remain in the array with
        // only their own columns read.
        if (rc != 0) return rc;
    }
    return 0;
}

// Runs the holder steps in order in one read transaction (under the library lock), so neither
// another thread's statements nor another process's writes come between them; the first
// non-zero code ends it.
template <class... Steps>
int BindSteps(Steps&&... steps)
{
    // Child and title steps call other DbBind functions, which come through here again, so this
    // call also runs nested inside an outer read transaction. The steps are called as named
    // objects and not forwarded, which lets the body run more than once.
    return TransactionWithRetry(TxKind::Read, [&] {
        // Declared inside the body so that each run of it starts from 0.
        int rc = 0;
        // The fold over && calls the steps from left to right and stops once one leaves rc
        // non-zero. If the steps give 0, 4 and 0, the third is not called and the result is 4.
        // Holders filled by the earlier steps keep their records, since the transaction covers the
        // database and not memory. The cast discards the unused bool.
        static_cast<void>((((rc = steps()) == 0) && ...));
        return rc;
    });
}

}  // namespace

// There is one observer slot, so a new registration replaces the earlier one, and a null observer
// turns reporting off.
void DbSetLayoutLookupObserver(LayoutLookupObserver observer, void* context)
{
    Watch().observer = observer;
    Watch().context = context;
}

// ---- reading families -------------------------------------------------------------------------

#define VESKDB_LAYOUT_FIRST(T) \
    int DbGet##T(T* record) { return Guarded([&] { return LookUp(record, "first", 0, "", {}); }); }
// An id without a row answers 0 and leaves the caller's record as it was, so the return code alone
// does not tell a hit from a miss.
#define VESKDB_LAYOUT_BY_KEY(T)                                                                  \
    int DbGet##T(T* record, int id)                                                              \
    {                                                                                            \
        return Guarded([&] { return LookUp(record, "PK_Id", id, " where [PK_Id]=?", {id}); }); \
    }
// The argument is compared with the ElementId of the joined VeReportElement row, not with
// REF_ReportElementId. If that row has PK_Id 3 and ElementId 12, a call with 12 finds the layout
// row whose REF_ReportElementId is 3.
#define VESKDB_LAYOUT_BY_ELEM(T)                                                                          \
    int DbGet##T##ByElem(T* record, int elementId)                                                        \
    {                                                                                                     \
        return Guarded([&] { return LookUp(record, "ElementId", elementId, ElementJoin<T>(), {elementId}); }); \
    }
// Goes straight to ListRows, so list reads are not told to the observer.
#define VESKDB_LAYOUT_LIST(T) \
    int DbGet##T##List(std::list<T>* list) { return Guarded([&] { return ListRows(list); }); }
// Usable only for a table whose descriptor names a parent column: ParentFilter builds its
// condition from that name and has no case for a null one.
#define VESKDB_LAYOUT_BY_OWNER(T) VESKDB_DEFINE_OWNER_READS(T)

// For tables whose descriptor has no key. Their plain getter takes no id and reads one row without
// a filter, reported as "first" with key 0; a particular row is reached through its element type.
#define VESKDB_LAYOUT_ELEMENT_TABLE(T) VESKDB_LAYOUT_FIRST(T) VESKDB_LAYOUT_BY_ELEM(T) VESKDB_LAYOUT_LIST(T)
// Expands to DbGetVeAppliancePicture(record), DbGetVeAppliancePictureByElem(record, elementId) and
// DbGetVeAppliancePictureList(list).
VESKDB_LAYOUT_ELEMENT_TABLE(VeAppliancePicture)
VESKDB_LAYOUT_ELEMENT_TABLE(VeApproval)
VESKDB_LAYOUT_ELEMENT_TABLE(VeApprovalInfo)
VESKDB_LAYOUT_ELEMENT_TABLE(VeDeclaration)
VESKDB_LAYOUT_ELEMENT_TABLE(VeFooterCenter)
VESKDB_LAYOUT_ELEMENT_TABLE(VeFooterLeft)
VESKDB_LAYOUT_ELEMENT_TABLE(VeFooterRight)
VESKDB_LAYOUT_ELEMENT_TABLE(VeFrontPageLogo)
VESKDB_LAYOUT_ELEMENT_TABLE(VeFrontPageReportName)
VESKDB_LAYOUT_ELEMENT_TABLE(VePageNumber)
VESKDB_LAYOUT_ELEMENT_TABLE(VeResult)

#define VESKDB_LAYOUT_KEYED_ELEMENT_TABLE(T) VESKDB_LAYOUT_BY_KEY(T) VESKDB_LAYOUT_BY_ELEM(T) VESKDB_LAYOUT_LIST(T)
VESKDB_LAYOUT_KEYED_ELEMENT_TABLE(VeBlockTable)
VESKDB_LAYOUT_KEYED_ELEMENT_TABLE(VePageHeader)
VESKDB_LAYOUT_KEYED_ELEMENT_TABLE(VeTable)

#define VESKDB_LAYOUT_CHILD_TABLE(T) VESKDB_LAYOUT_BY_KEY(T) VESKDB_LAYOUT_LIST(T) VESKDB_LAYOUT_BY_OWNER(T)
VESKDB_LAYOUT_CHILD_TABLE(VeBlockCellUnion)
VESKDB_LAYOUT_CHILD_TABLE(VeBlockHeaderCell)
VESKDB_LAYOUT_CHILD_TABLE(VeBlockTableTitle)
VESKDB_LAYOUT_CHILD_TABLE(VeFrontPageInfoLine)
VESKDB_LAYOUT_CHILD_TABLE(VePageHeaderLine)
VESKDB_LAYOUT_CHILD_TABLE(VeTableColHeader)
VESKDB_LAYOUT_CHILD_TABLE(VeTableTitle)

#define VESKDB_LAYOUT_KEYED_TABLE(T) VESKDB_LAYOUT_BY_KEY(T) VESKDB_LAYOUT_LIST(T)
VESKDB_LAYOUT_KEYED_TABLE(VeDeclarationLine)
VESKDB_LAYOUT_KEYED_TABLE(VeFrontPageInfoBlock)
VESKDB_LAYOUT_KEYED_TABLE(VeFrontPageTitleLine)
VESKDB_LAYOUT_KEYED_TABLE(VeReportElement)
VESKDB_LAYOUT_KEYED_TABLE(VeTextParam)
VESKDB_LAYOUT_KEYED_TABLE(VeThermalImage)
VESKDB_LAYOUT_KEYED_TABLE(VeThermalImageTable)
VESKDB_LAYOUT_KEYED_TABLE(VeTrend)
#if VESKDB_SCHEMA >= 200
VESKDB_LAYOUT_KEYED_TABLE(VeFooterRightText)
#endif

#undef VESKDB_LAYOUT_KEYED_TABLE
#undef VESKDB_LAYOUT_CHILD_TABLE
#undef VESKDB_LAYOUT_KEYED_ELEMENT_TABLE
#undef VESKDB_LAYOUT_ELEMENT_TABLE
#undef VESKDB_LAYOUT_BY_OWNER
#undef VESKDB_LAYOUT_LIST
#undef VESKDB_LAYOUT_BY_ELEM
#undef VESKDB_LAYOUT_BY_KEY
#undef VESKDB_LAYOUT_FIRST

// ---- text formats -----------------------------------------------------------------------------

int DbBindVeTextParam(VeTextParam* record)
{
    // Checked before the call below, whose arguments already dereference the record.
    if (record == nullptr) return 4;
    // A single lookup with its own lock and Guarded, so no transaction is opened here.
    return BindLayoutKey(record->FontPtr, record->REF_FontId);
}

// Finds a format by its description and binds its font in the same call. The result is 0 even when
// no format matched; only the observer is told of the miss.
int DbGetVeTextParam(VeTextParam* record, const std::string* description)
{
    if (record == nullptr || description == nullptr) return 4;
    return Guarded([&] {
        // One read transaction spans both selects, so the format and the font it refers to come
        // from the same state of the database.
        return TransactionWithRetry(TxKind::Read, [&] {
            OdbcStatement st(GetDbConnection());
            // The whole description is compared, so a long one can never match a row that holds
            // only its beginning. An empty one is NULL and matches nothing.
            st.BindText(*description, 1, OdbcStatement::EmptyText::Null);
            st.PrepareExecute(Table<VeTextParam>().selectText + " where [Description]=?");
            // ReadRow is an argument, so it runs before Tell is entered and fills the record even
            // when no observer is set. It must also come before the bind below, which uses the
            // REF_FontId it reads.
            Tell(Table<VeTextParam>().name, "Description", 0, *description, ReadRow(st, *record));
            // The font follows the record's REF_FontId, also when no format matched.
            return DbBindVeTextParam(record);
        });
    });
}

// ---- binding ----------------------------------------------------------------------------------

// Holder steps: the element of REF_ReportElementId, the text format of REF_<role>TextParamId
// (with its font), the title of REF_<role>TitleId (with its format), and the child rows of the
// record's PK_Id with each element bound.
#define ELEMENT [&] { return BindLayoutKey(record->ReportElementPtr, record->REF_ReportElementId); }
// The role is pasted into both member names: FORMAT(Cell) fills CellTextParamPtr from
// REF_CellTextParamId. An empty role is valid, and FORMAT() fills TextParamPtr from
// REF_TextParamId. A record used with it must therefore have both members under matching names.
#define FORMAT(role) [&] { return BindTextParam(record->role##TextParamPtr, record->REF_##role##TextParamId); }
// Takes no role, so it fits only records with members named exactly TitlePtr and REF_TitleId.
#define TITLE [&] { return BindTitle(record->TitlePtr, record->REF_TitleId); }
// T is written without the Ve prefix, because it is pasted into the array's name: BlockHeaderCell
// gives BlockHeaderCellArray. A child without a binder needs a null cast to the function pointer
// type, since the template cannot deduce its row type from a bare nullptr.
#define CHILDREN(T, bind) [&] { return BindChildren(record->T##Array, record->PK_Id, bind); }
// Binding does not read the record itself. It follows the REF_ ids and PK_Id already in it, so the
// record must be loaded first. The null check stands ahead of the steps because each of them
// dereferences the record. The lambdas capture by reference, which holds because BindSteps
// finishes before the function returns.
#define VESKDB_LAYOUT_BIND(T, ...)                              \
    int DbBind##T(T* record)                                    \
    {                                                           \
        if (record == nullptr) return 4;                        \
        return Guarded([&] { return BindSteps(__VA_ARGS__); }); \
    }

// The order of the arguments is the order of the reads. Here both note formats come first, then
// the element, then the title with its format and font; if the element step fails, the title is
// not read.
VESKDB_LAYOUT_BIND(VeAppliancePicture, FORMAT(NoteName), FORMAT(NoteValue), ELEMENT, TITLE)
VESKDB_LAYOUT_BIND(VeApproval, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeApprovalInfo, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeBlockHeaderCell, FORMAT())
VESKDB_LAYOUT_BIND(VeBlockTable, FORMAT(Cell), FORMAT(RowHeader), ELEMENT,
                   CHILDREN(BlockCellUnion, static_cast<int (*)(VeBlockCellUnion*)>(nullptr)),
                   CHILDREN(BlockHeaderCell, &DbBindVeBlockHeaderCell),
                   CHILDREN(BlockTableTitle, &DbBindVeBlockTableTitle))
VESKDB_LAYOUT_BIND(VeBlockTableTitle, FORMAT())
VESKDB_LAYOUT_BIND(VeDeclaration, FORMAT(ResultName), FORMAT(ResultValue), FORMAT(EngineerName),
                   FORMAT(EngineerValue), FORMAT(Approved), FORMAT(EngineerDate), FORMAT(EngineerDateValue),
                   FORMAT(SignName), FORMAT(SignValue), FORMAT(SignDateName), FORMAT(SignDateValue),
                   FORMAT(PrintName), FORMAT(PrintValue), ELEMENT, TITLE)
VESKDB_LAYOUT_BIND(VeDeclarationLine, FORMAT())
VESKDB_LAYOUT_BIND(VeFooterCenter, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeFooterLeft, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeFooterRight, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeFrontPageInfoBlock, CHILDREN(FrontPageInfoLine, &DbBindVeFrontPageInfoLine))
VESKDB_LAYOUT_BIND(VeFrontPageInfoLine, FORMAT(Name), FORMAT(Value))
VESKDB_LAYOUT_BIND(VeFrontPageLogo, ELEMENT)
VESKDB_LAYOUT_BIND(VeFrontPageReportName, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeFrontPageTitleLine, FORMAT())
VESKDB_LAYOUT_BIND(VePageHeader, ELEMENT, FORMAT(ReportName), CHILDREN(PageHeaderLine, &DbBindVePageHeaderLine))
VESKDB_LAYOUT_BIND(VePageHeaderLine, FORMAT(Name), FORMAT(Value))
VESKDB_LAYOUT_BIND(VePageNumber, ELEMENT, FORMAT())
VESKDB_LAYOUT_BIND(VeResult, ELEMENT, FORMAT(Name), FORMAT(Value), FORMAT(PassValue), FORMAT(FailValue),
                   FORMAT(DeterminValue))
VESKDB_LAYOUT_BIND(VeTable, ELEMENT, FORMAT(RowHeader), FORMAT(Cell),
                   CHILDREN(TableColHeader, &DbBindVeTableColHeader), CHILDREN(TableTitle, &DbBindVeTableTitle))
VESKDB_LAYOUT_BIND(VeTableColHeader, FORMAT())
VESKDB_LAYOUT_BIND(VeTableTitle, FORMAT())
VESKDB_LAYOUT_BIND(VeThermalImage, FORMAT(Desc))
VESKDB_LAYOUT_BIND(VeTrend, FORMAT(Title))

#undef VESKDB_LAYOUT_BIND
#undef CHILDREN
#undef TITLE
#undef FORMAT
#undef ELEMENT

}  // namespace VESKDB_NS
