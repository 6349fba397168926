// The options dialog's five pages: their pictures, texts, lists, buttons and the Misc settings.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Unit_AccountRows.h"
#include "Unit_EditDialog.h"
#include "Unit_Options.h"

namespace ostrel {

namespace {

// Makes the dialog's page widgets and stores their controls in TFormOptions members, so the slots
// can reach them. Each builder starts with PageFrame, which returns a page without a parent and
// hands back an empty Body; the builder fills Body and connects signals to the dialog's slots.
// AddButtons then puts a row under Body on the account and rule pages, while the Misc page has
// none. The three rule pages share one builder, and their colour number picks the row of names
// here as well as the lists, models and views.
struct TColour {
    const char* Page;         // the page's objectName
    const char* PageControl;  // its inner tabs
    const char* AddrView;
    const char* WordView;
    const char* AddrName;  // for screen readers, translated with the context "OptionsPages"
    const char* WordName;
};

// Row order is the colour number passed to BuildRulePage, so it has to agree with AddrList,
// WordList and the button pages counted from PageWhite. The accessible names are only marked for
// translation here; RuleView looks them up.
constexpr TColour Colours[] = {
    {"TabSheetWhite", "PageControlWhite", "ListViewWhiteAddrList", "ListViewWhiteWordList",
     QT_TRANSLATE_NOOP("OptionsPages", "White addresses"), QT_TRANSLATE_NOOP("OptionsPages", "White words")},
    {"TabSheetBlack", "PageControlBlack", "ListViewBlackAddrList", "ListViewBlackWordList",
     QT_TRANSLATE_NOOP("OptionsPages", "Black addresses"), QT_TRANSLATE_NOOP("OptionsPages", "Black words")},
    {"TabSheetFire", "PageControlFire", "ListViewFireAddrList", "ListViewFireWordList",
     QT_TRANSLATE_NOOP("OptionsPages", "Fiery addresses"), QT_TRANSLATE_NOOP("OptionsPages", "Fiery words")},
};

QTableView* RuleView(QWidget* Parent, TRuleListModel* Model, const char* ObjectName, const char* Name,
                     std::initializer_list<int> Widths)
{
    // Name is the untranslated text from Colours, looked up in the context it was marked with.
    // Widths are given from column 0 onwards.
    auto* V = new QTableView(Parent);
    V->setObjectName(ObjectName);
    V->setAccessibleName(QCoreApplication::translate("OptionsPages", Name));
    // The model comes before the widths, because a header without sections ignores setColumnWidth.
    // setModel also creates the selection model that BuildRulePage connects to; setting another
    // model later would leave that connection behind.
    V->setModel(Model);
    V->setSelectionBehavior(QAbstractItemView::SelectRows);
    V->setSelectionMode(QAbstractItemView::SingleSelection);
    V->setEditTriggers(QAbstractItemView::NoEditTriggers);
    V->setShowGrid(true);
    V->setWordWrap(false);
    // Tab moves on to the next control instead of stepping through the cells, so the keyboard can
    // leave the table.
    V->setTabKeyNavigation(false);
    V->verticalHeader()->hide();
    V->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: a font 16 pixels high gives rows of 20.
    V->verticalHeader()->setDefaultSectionSize(V->fontMetrics().height() + 4);
    V->horizontalHeader()->setSectionsClickable(true);
    // Whole rows are selected, so highlighting would mark every column heading at once.
    V->horizontalHeader()->setHighlightSections(false);
    int Column = 0;
    for (int W : Widths)
        V->setColumnWidth(Column++, W);
    return V;
}

}  // namespace

QWidget* TFormOptions::PageFrame(const QString& Picture, const QString& Text, QWidget*& Body)
{
    // The page has no parent yet, so it belongs to the caller until it is put into a dialog or tab
    // control.
    auto* Page = new QWidget;
    auto* Outer = new QVBoxLayout(Page);
    Outer->setContentsMargins(8, 8, 8, 8);
    auto* Top = new QHBoxLayout;
    auto* Image = new QLabel(Page);
    Image->setPixmap(QIcon(Picture).pixmap(32, 32));
    // A fixed size keeps the text starting at the same place on each page, even if the pixmap
    // comes out smaller than asked for.
    Image->setFixedSize(32, 32);
    Image->setAccessibleName(tr("Picture"));
    auto* Label = new QLabel(Text, Page);
    Label->setWordWrap(true);
    // Plain text shows the characters as they are, so a translation cannot turn into markup by
    // accident.
    Label->setTextFormat(Qt::PlainText);
    Top->addWidget(Image, 0, Qt::AlignTop);
    Top->addWidget(Label, 1);
    Outer->addLayout(Top);
    Body = new QWidget(Page);
    auto* BodyLayout = new QVBoxLayout(Body);
    BodyLayout->setContentsMargins(0, 0, 0, 0);
    // Body takes all the spare height; a button row added below it later keeps its natural height.
    Outer->addWidget(Body, 1);
    return Page;
}

void TFormOptions::AddButtons(QWidget* Page, int Index)
{
    // Spelled out, so that a search for a button's name finds where it is made.
    static const char* const Names[4][3] = {
        {"ButtonAdd0", "ButtonRemove0", "ButtonModify0"},
        {"ButtonAdd1", "ButtonRemove1", "ButtonModify1"},
        {"ButtonAdd2", "ButtonRemove2", "ButtonModify2"},
        {"ButtonAdd3", "ButtonRemove3", "ButtonModify3"},
    };
    // Index selects both the row of Names and the member slots, so it must be 0 to 3. With Index 2
    // the buttons are called ButtonAdd2, ButtonRemove2 and ButtonModify2.
    auto* Row = new QHBoxLayout;
    const auto Make = [&](const QString& Caption, int Kind) {
        auto* B = DialogButton(Caption, Names[Index][Kind], Page);
        Row->addWidget(B);
        return B;
    };
    // Buttons stand from left to right in the order of these calls, and the second argument is the
    // column in Names.
    ButtonAdd[Index] = Make(tr("Add..."), 0);
    ButtonRemove[Index] = Make(tr("Remove"), 1);
    ButtonModify[Index] = Make(tr("Modify..."), 2);
    // Added before the stretch, so Import stands right beside Modify, and only on the white page.
    if (Index == PageWhite) {
        ButtonImport = DialogButton(tr("Import..."), "ButtonImport", Page);
        ButtonImport->setAccessibleName(tr("Import an address book into the white list"));
        ButtonImport->setToolTip(tr("Add the addresses of your address book (Thunderbird, Evolution, vCard, CSV, "
                                    "LDIF), or learn from the mail folders of your mail program"));
        Row->addWidget(ButtonImport);
        connect(ButtonImport, &QPushButton::clicked, this, &TFormOptions::ButtonImportClick);
    }
    Row->addStretch(1);
    connect(ButtonAdd[Index], &QPushButton::clicked, this, &TFormOptions::ButtonAddAllClick);
    connect(ButtonRemove[Index], &QPushButton::clicked, this, &TFormOptions::ButtonRemoveAllClick);
    connect(ButtonModify[Index], &QPushButton::clicked, this, &TFormOptions::ButtonModifyAllClick);
    // The cast is unchecked and relies on PageFrame having given the page a QVBoxLayout. Adding
    // the row last places it under Body.
    static_cast<QVBoxLayout*>(Page->layout())->addLayout(Row);
}

QWidget* TFormOptions::BuildAccountsPage()
{
    QWidget* Body = nullptr;
    QWidget* Page = PageFrame(":/pages/accounts.svg",
                              tr("Create accounts, for which anti-spam checking should be performed. Any account can "
                                 "be temporarily excluded from the list without deleting."),
                              Body);
    Page->setObjectName("TabSheetAccounts");
    ListViewAccounts = new QListWidget(Body);
    UseAccountRowsFor(ListViewAccounts);
    ListViewAccounts->setObjectName("ListViewAccounts");
    ListViewAccounts->setAccessibleName(tr("Accounts"));
    ListViewAccounts->setAccessibleDescription(tr("Ticked accounts take part in synchronization"));
    ListViewAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops text editing by key or double click; ticking a check box does not depend on edit
    // triggers.
    ListViewAccounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Body->layout()->addWidget(ListViewAccounts);
    AddButtons(Page, PageAccounts);

    // itemChanged also fires when code fills or alters rows, not just when the user ticks one.
    // RebuildingAccounts must be set during such changes, or they would be handled as ticks.
    connect(ListViewAccounts, &QListWidget::itemChanged, this, [this] {
        if (RebuildingAccounts)
            return;
        ListViewAccountsClick();
        ListViewAccountsChange();
    });
    // RebuildingAccounts is not tested on this path, so a selection change during a rebuild still
    // reaches ListViewAccountsChange.
    connect(ListViewAccounts, &QListWidget::itemSelectionChanged, this, &TFormOptions::ListViewAccountsChange);
    return Page;
}

QWidget* TFormOptions::BuildRulePage(int Colour, const QString& Picture, const QString& Text)
{
    const TColour& C = Colours[Colour];
    QWidget* Body = nullptr;
    QWidget* Page = PageFrame(Picture, Text, Body);
    Page->setObjectName(C.Page);
    auto* Tabs = new QTabWidget(Body);
    Tabs->setObjectName(C.PageControl);
    RulePageControls[Colour] = Tabs;
    // The models work on the lists that AddrList and WordList return for this colour, and the
    // dialog is their parent. They must exist before the views that show them.
    AddrModels[Colour] = new TRuleListModel(AddrList(Colour), this);
    WordModels[Colour] = new TRuleListModel(WordList(Colour), this);
    // Both sets of widths add up to 419 (200 + 134 = 334), so the last two columns stand at the
    // same place on either tab.
    AddrViews[Colour] = RuleView(Tabs, AddrModels[Colour], C.AddrView, C.AddrName, {200, 134, 35, 50});
    WordViews[Colour] = RuleView(Tabs, WordModels[Colour], C.WordView, C.WordName, {334, 35, 50});
    Tabs->addTab(AddrViews[Colour], tr("Addresses"));
    Tabs->addTab(WordViews[Colour], tr("Words"));
    Body->layout()->addWidget(Tabs);
    // Colour 0 gives PageWhite itself, which is why that page alone gets the Import button.
    AddButtons(Page, PageWhite + Colour);

    for (QTableView* V : {AddrViews[Colour], WordViews[Colour]})
        connect(V->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormOptions::ListViewAllListChange);
    // Addresses and words need separate slots, since the same column number means different
    // columns: column 1 is 134 wide here but 35 wide among the words.
    connect(AddrViews[Colour]->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFormOptions::AddrListViewAllColumnClick);
    connect(WordViews[Colour]->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFormOptions::WordListViewAllColumnClick);
    // Connected after the tabs are added, because the first addTab already emits currentChanged
    // and would run FormShow on a half-built page.
    connect(Tabs, &QTabWidget::currentChanged, this, &TFormOptions::FormShow);
    return Page;
}

QWidget* TFormOptions::BuildMiscPage()
{
    QWidget* Body = nullptr;
    QWidget* Page = PageFrame(":/pages/misc.svg", tr("Miscellaneous settings"), Body);
    Page->setObjectName("TabSheetMisc");
    // PageFrame gave Body this vertical layout; the helpers below append to it, so the order of
    // their calls is the order on screen.
    auto* L = static_cast<QVBoxLayout*>(Body->layout());
    const auto Check = [&](const QString& Caption, const char* Name) {
        auto* B = new QCheckBox(Caption, Body);
        B->setObjectName(Name);
        B->setAccessibleName(Caption);
        L->addWidget(B);
        return B;
    };
    CheckBoxCheckMailOnStart =
        Check(tr("Check my mail on start up, if Internet connection is detected"), "CheckBoxCheckMailOnStart");
    CheckBoxLaunchMailClient =
        Check(tr("Launch default email client on exit, if messages list is not empty"), "CheckBoxLaunchMailClient");
    CheckBoxTray = Check(tr("Move the icon to the system tray when minimized"), "CheckBoxTray");
    CheckBoxHeadersPanel = Check(tr("Show Headers Panel"), "CheckBoxHeadersPanel");

    const auto Combo = [&](const QStringList& Items, const char* Name, const QString& Caption) {
        auto* Row = new QHBoxLayout;
        auto* Box = new QComboBox(Body);
        Box->setObjectName(Name);
        Box->addItems(Items);
        Box->setEditable(false);
        Box->setAccessibleName(Caption);
        auto* Label = new QLabel(Caption, Body);
        Label->setTextFormat(Qt::PlainText);
        Label->setWordWrap(true);
        // The buddy ties the caption to its box, which stands before it in the row.
        Label->setBuddy(Box);
        Row->addWidget(Box);
        Row->addWidget(Label, 1);
        L->addLayout(Row);
        return Box;
    };
    // Read back by the item's place, never by its text.
    ComboBoxFrom = Combo({tr("Briefly"), tr("Fully")}, "ComboBoxFrom", tr("Show the \"From\" column data as"));
    ComboBoxTo = Combo({tr("Briefly"), tr("Fully")}, "ComboBoxTo", tr("Show the \"To\" column data as"));
    // These texts are looked up in the context "OptionsLogic"; plain tr() would search the
    // dialog's own context and miss them. Their order must stay that of PeriodItems, as the choice
    // is read by place.
    QStringList Periods;
    for (const char* P : PeriodItems)
        Periods << QCoreApplication::translate("OptionsLogic", P);
    ComboBoxPeriod =
        Combo(Periods, "ComboBoxPeriod", tr("The period, during which Black List inactive addresses should be stored"));
    // Set after the items are in, since an index cannot be chosen in an empty box; otherwise the
    // first period would stand selected.
    ComboBoxPeriod->setCurrentIndex(PeriodInfinity);

    // The stretch takes the spare height, keeping the settings together at the top.
    L->addStretch(1);
    return Page;
}

}  // namespace ostrel
