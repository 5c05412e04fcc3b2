/*
 * Shows a photographer's privacy policy and reports whether the customer agrees.
 * PrivacyPolicyPopupOpen fills in the two procedures and the photographer before the popup is
 * added; OnOpen then shows the agree button if there is an accept procedure, and startBrowser
 * loads the policy. Agreeing or refusing calls the matching procedure and then closes, and OnClose
 * drops what was set, so a popup has to be filled in again before another use.
 */
#include "UCtrlPopupWebBrowserPrivacyPolicy.h"

#include "LumLabService.h"
#include "ULangText.h"
#include "UPopupPanel.h"

#include <QVBoxLayout>

TCtrlPopupWebBrowserPrivacyPolicy::TCtrlPopupWebBrowserPrivacyPolicy(IMainFrame* main, TPopupPanel* bg)
    : TCtrlPopupWebBrowserBase(main, bg, nullptr)
{
    fOriginalWidth = 700;
    fOriginalHeight = 450;
    fMarginsWidth = 5;
}

// Strips question marks from the language and puts the rest in place of each [langCode]: "fr?"
// turns "policy-[langCode]" into "policy-fr". An address without the mark is returned unchanged.
QString TCtrlPopupWebBrowserPrivacyPolicy::PolicyAddress(const QString& url, const QString& lang)
{
    QString code = lang;
    code.remove(QLatin1Char('?'));
    return QString(url).replace(QStringLiteral("[langCode]"), code);
}

void TCtrlPopupWebBrowserPrivacyPolicy::OnOpen(IMainFrame* main)
{
    static TLangText& txtPrivacyTitle = TLangText::Create(QStringLiteral("Privacy Policy"));
    static TLangText& txtExplain = TLangText::Create(
        QStringLiteral("If you have read and agree the privacy policy, please tap or click \"Agree\""));
    QGroupBox* box = popupGroupBox();
    if (box)
        box->setTitle(txtPrivacyTitle.Text());
    // Without an accept procedure the policy is just for reading: no agree button and no
    // explanation.
    if (fAcceptProc) {
        btnPopUpWebBrowserAccept()->show();
        // Kept so that OnClose can cut it; the handler holds a bare pointer to the popup.
        fAcceptHandler = QObject::connect(btnPopUpWebBrowserAccept(), &QPushButton::clicked, [this] { accept(); });
        // The base's layout holds the page and the button bar, so count() - 1 is 1 and the label
        // lands between them.
        if (box) {
            fTextExplanatory = new QLabel(txtExplain.Text(), box);
            fTextExplanatory->setObjectName(QStringLiteral("TextExplanatory"));
            fTextExplanatory->setAlignment(Qt::AlignCenter);
            fTextExplanatory->setWordWrap(true);
            fTextExplanatory->setFixedHeight(60);
            fTextExplanatory->setContentsMargins(20, 5, 20, 5);
            // Under the page, above the button bar.
            if (auto* v = qobject_cast<QVBoxLayout*>(box->layout()))
                v->insertWidget(v->count() - 1, fTextExplanatory);
        }
    } else {
        btnPopUpWebBrowserAccept()->hide();
    }
    // Comes last because it starts the browser; the label and button are in place by then.
    TCtrlPopupWebBrowserBase::OnOpen(main);
}

void TCtrlPopupWebBrowserPrivacyPolicy::startBrowser()
{
    // A missing photographer is treated like an empty address.
    const QString url = fPolicyPhotographer ? fPolicyPhotographer->PolitiqueConfidentialiteUrl() : QString();
    if (url.isEmpty()) {
        // Nothing to read: agreeing to nothing is agreeing. The popup is
        // still being opened here, so it accepts from the GUI queue.
        std::weak_ptr<TCtrlCommonBase> weak = shared_from_this();
        fMain->GuiQueueAddCall(
            [weak] {
                if (auto self = std::static_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(weak.lock()))
                    self->accept();
            },
            false, {});
        return;
    }
    TCtrlPopupWebBrowserBase::startBrowser();
    Navigate(QUrl(PolicyAddress(url, fMain->Lang())));
}

void TCtrlPopupWebBrowserPrivacyPolicy::PageScan()
{
    // Looks for nothing in the page; it just asks for the next scan while the browser runs.
    if (Browser())
        PageScanStart();
}

void TCtrlPopupWebBrowserPrivacyPolicy::ButtonCloseClick()
{
    static TLangText& txtReturn = TLangText::Create(QStringLiteral("Return to the connection screen?"));
    if (!fRefuseProc) {
        Close();
        return;
    }
    if (fReturnToConnecScreenMsg) {
        // The strong pointer keeps the popup alive while the question is open.
        auto self = std::static_pointer_cast<TCtrlPopupWebBrowserPrivacyPolicy>(shared_from_this());
        fMain->ConfirmYesNo(txtReturn.Text(), [self] { self->refuse(); }, nullptr);
        return;
    }
    refuse();
}

void TCtrlPopupWebBrowserPrivacyPolicy::accept()
{
    // Keeps the popup alive while a procedure drops the caller's reference.
    auto self = shared_from_this();
    // Called through a copy, because closing the popup inside the procedure makes OnClose clear
    // the member while it is still running.
    if (TProc proc = fAcceptProc)
        proc();
    Close();
}

void TCtrlPopupWebBrowserPrivacyPolicy::refuse()
{
    // Same precaution as in accept: the procedure may drop the last outside reference before Close
    // is reached.
    auto self = shared_from_this();
    if (TProc proc = fRefuseProc)
        proc();
    Close();
}

void TCtrlPopupWebBrowserPrivacyPolicy::OnClose()
{
    TCtrlPopupWebBrowserBase::OnClose();
    // Releases whatever the procedures captured.
    fAcceptProc = nullptr;
    fRefuseProc = nullptr;
    fPolicyPhotographer = nullptr;
    QObject::disconnect(fAcceptHandler);
    btnPopUpWebBrowserAccept()->hide();
    // A new label is made at the next opening, so the old one would otherwise stay in the layout
    // beside it.
    delete fTextExplanatory.data();
}

void PrivacyPolicyPopupOpen(IMainFrame* main, TPopupPanel* bg, Photographe2* phot, TProc accept, TProc refuse)
{
    auto popup = TCtrlCommonBase::Create<TCtrlPopupWebBrowserPrivacyPolicy>(main, bg);
    // Set before popupAdd, since OnOpen and startBrowser read these values. The photographer is
    // held as a plain pointer until OnClose and must live that long.
    popup->SetAcceptProc(std::move(accept));
    popup->SetRefuseProc(std::move(refuse));
    popup->SetReturnToConnecScreenMsg(true);
    popup->SetPolicyPhotographer(phot);
    main->popupAdd(popup);
}
