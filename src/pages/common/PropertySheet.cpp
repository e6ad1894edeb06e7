/*
 * A tabbed dialog holds property pages, or it shows the same pages as a wizard with Back, Next and
 * Finish in place of tabs, OK and Apply. Pages are added first. Build then runs on the first show,
 * Open, DoModal or SetActivePage: it fixes which buttons are visible from the wizard and show
 * flags and brings page 0 to the front. A page being left is always asked through OnKillActive
 * before a tab change, Next, Finish or OK, and EnsureInitialised runs on every activation. Apply
 * and Cancel reach only pages that went through it, and Apply reaches only those of them flagged
 * as modified.
 */
#include "pages/common/PropertySheet.h"

#include "pages/common/PropertyPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent) : QDialog(parent), m_caption(caption) {
    setWindowTitle(caption);
    m_tabs = new QTabBar(this);
    m_stack = new QStackedWidget(this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_back = new QPushButton(QStringLiteral("< &Back"), this);
    m_next = new QPushButton(QStringLiteral("&Next >"), this);
    m_finish = new QPushButton(QStringLiteral("Finish"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel->setObjectName(QStringLiteral("2"));
    m_apply->setObjectName(QStringLiteral("12321"));
    m_back->setObjectName(QStringLiteral("12323"));
    m_next->setObjectName(QStringLiteral("12324"));
    m_finish->setObjectName(QStringLiteral("12325"));
    // No button becomes default just by taking the focus; Build and SetWizardButtons choose the
    // default button themselves.
    for (QPushButton* b : {m_ok, m_cancel, m_apply, m_back, m_next, m_finish})
        b->setAutoDefault(false);
    // Apply stays off until PageModified finds a page flagged as modified.
    m_apply->setEnabled(false);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    for (QPushButton* b : {m_back, m_next, m_finish, m_ok, m_cancel, m_apply})
        m_buttonRow->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    layout->addLayout(m_buttonRow);

    // The tab bar moves first (a click or the keyboard); when the page in front refuses to be
    // left, the bar goes back to it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The handler ignores the bar's signals before Build, a repeat of the active index, and -1
        // from an empty bar. A false from SetActivePage means the page in front refused to be
        // left.
        if (index >= 0 && index != m_active && m_built && !SetActivePage(index)) {
            // The bar is blocked so that putting the tab back does not re-enter this handler.
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_active);
        }
    });
    connect(m_ok, &QPushButton::clicked, this, &CPropertySheet::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPropertySheet::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApplyButton(); });
    connect(m_back, &QPushButton::clicked, this, &CPropertySheet::OnBack);
    connect(m_next, &QPushButton::clicked, this, &CPropertySheet::OnNext);
    connect(m_finish, &QPushButton::clicked, this, &CPropertySheet::OnFinish);
}

CPropertySheet::~CPropertySheet() = default;

// The page's caption becomes its tab, and the order of adding is the index that Page, Activate and
// the wizard buttons use.
void CPropertySheet::AddPage(CPropertyPage* page) {
    page->Attach(this);
    m_pages.push_back(page);
    m_stack->addWidget(page);
    m_tabs->addTab(page->Caption());
}

CPropertyPage* CPropertySheet::Page(int index) const {
    // An out-of-range index, including a negative m_active, gives null instead of throwing.
    return index >= 0 && index < PageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::ActivePage() const { return Page(m_active); }

void CPropertySheet::Build() {
    if (m_built)
        return;
    m_built = true;
    m_tabs->setVisible(!m_wizard);
    m_ok->setVisible(!m_wizard && m_showOk);
    m_apply->setVisible(!m_wizard && m_showApply);
    m_back->setVisible(m_wizard);
    m_next->setVisible(m_wizard);
    m_finish->setVisible(m_wizard);
    // In wizard mode Finish stays hidden until a page asks for it through SetWizardButtons or
    // SetFinishText.
    if (m_wizard) {
        m_ok->setVisible(false);
        m_finish->setVisible(false);
        m_next->setDefault(true);
    }
    if (!m_pages.empty())
        Activate(0);
}

void CPropertySheet::Activate(int index) {
    m_active = index;
    CPropertyPage* p = m_pages[static_cast<std::size_t>(index)];
    m_stack->setCurrentWidget(p);
    m_tabs->setCurrentIndex(index);
    if (m_wizard)
        SetWizardButtons(index == 0 ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
    p->EnsureInitialised();
    p->OnSetActive();
}

bool CPropertySheet::SetActivePage(int index) {
    if (!Page(index))
        return false;
    // Activating a page before the sheet is shown builds the sheet, and that already brings page 0
    // to the front.
    if (!m_built) {
        Build();
    }
    if (index == m_active)
        return true;
    // On a refusal the tab bar goes back to the current page and m_active is unchanged.
    if (CPropertyPage* current = ActivePage(); current && !current->OnKillActive()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_active);
        return false;
    }
    Activate(index);
    return true;
}

void CPropertySheet::SetWizardButtons(int flags) {
    m_back->setEnabled(flags & PSWIZB_BACK);
    // Either finish flag shows Finish in place of Next, but only PSWIZB_FINISH enables it, so
    // PSWIZB_DISABLEDFINISH gives a visible but disabled Finish.
    const bool finish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    m_next->setVisible(!finish);
    m_next->setEnabled(flags & PSWIZB_NEXT);
    m_finish->setVisible(finish);
    m_finish->setEnabled(flags & PSWIZB_FINISH);
    (finish ? m_finish : m_next)->setDefault(true);
}

void CPropertySheet::SetFinishText(const QString& text) {
    m_finish->setText(text);
    // New Finish text always shows an enabled Finish and keeps Back as it was.
    SetWizardButtons(PSWIZB_FINISH | (m_back->isEnabled() ? PSWIZB_BACK : 0));
}

void CPropertySheet::PageModified() {
    bool any = false;
    for (CPropertyPage* p : m_pages)
        any = any || p->IsModified();
    m_apply->setEnabled(any);
}

bool CPropertySheet::Apply() {
    CPropertyPage* current = ActivePage();
    // The page in front first moves its controls into its data; a failure there stops the whole
    // Apply.
    if (current && !current->UpdateData(true))
        return false;
    bool ok = true;
    for (CPropertyPage* p : m_pages) {
        // Pages never activated, or unchanged, are skipped. A page whose OnApply fails keeps its
        // flag, and the remaining pages are still applied.
        if (!p->IsInitialised() || !p->IsModified())
            continue;
        if (p->OnApply())
            p->SetModified(false);
        else
            ok = false;
    }
    return ok;
}

void CPropertySheet::OnBack() {
    CPropertyPage* p = ActivePage();
    // Back does nothing on the first page, and going back asks only OnWizardBack, not
    // OnKillActive.
    if (!p || m_active == 0 || !p->OnWizardBack())
        return;
    Activate(m_active - 1);
}

void CPropertySheet::OnNext() {
    CPropertyPage* p = ActivePage();
    if (!p || !p->OnKillActive() || !p->OnWizardNext())
        return;
    // Next on the last page runs both page checks but stays on that page.
    if (m_active + 1 < PageCount())
        Activate(m_active + 1);
}

void CPropertySheet::OnFinish() {
    CPropertyPage* p = ActivePage();
    if (!p || !p->OnKillActive() || !p->OnWizardFinish())
        return;
    // Finish calls QDialog::accept directly, so the sheet's own accept and its Apply do not run.
    QDialog::accept();
}

void CPropertySheet::Open() {
    Build();
    show();
}

int CPropertySheet::DoModal() {
    Build();
    return exec();
}

void CPropertySheet::showEvent(QShowEvent* e) {
    Build();
    QDialog::showEvent(e);
}

void CPropertySheet::reject() {
    // Only initialised pages hear OnCancel, and the dialog closes whatever they do.
    for (CPropertyPage* p : m_pages)
        if (p->IsInitialised())
            p->OnCancel();
    QDialog::reject();
}

void CPropertySheet::accept() {
    CPropertyPage* p = ActivePage();
    // OK leaves the dialog open when the page in front will not be left or when any page's apply
    // fails.
    if (p && !p->OnKillActive())
        return;
    if (!Apply())
        return;
    QDialog::accept();
}
