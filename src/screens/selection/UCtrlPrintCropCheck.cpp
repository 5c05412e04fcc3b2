/*
 * Runs the step where the customer checks the crop of the prints. OnOpen builds a title, the list
 * and a bottom bar in the step's tab, then feedStart queues a task that reads the products on the
 * main thread and feeds their pictures to the list. Order changes and quantity changes in the
 * editor both lead to cropCheckStateUpdate, which decides whether the customer may go on. OnClose
 * takes things down in a fixed order: observer, feed, signals, editor, and only then the widgets
 * that the others reach into.
 */
#include "UCtrlPrintCropCheck.h"

#include "IMainFrame.h"
#include "UCtrlScreenBase.h"
#include "UCtrlSelectImageBase.h"
#include "UDebug.h"
#include "UImageSelectCommon.h"
#include "ULangText.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UQzguiVarSizeListViewPrintImgSel.h"
#include "UTirageProduct.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <vector>

namespace {
TLangText& txtCropTitle = TLangText::Create(QStringLiteral("Crop Photos"));
TLangText& txtStepTitle = TLangText::Create(QStringLiteral("Please check the cropping on these photos"));
TLangText& txtShowNames = TLangText::Create(QStringLiteral("Show product names"));
TLangText& txtHideNames = TLangText::Create(QStringLiteral("Hide product names"));
TLangText& txtChangeView = TLangText::Create(QStringLiteral("Change View"));
TLangText& txtCropNext = TLangText::Create(QStringLiteral("Next"));
TLangText& txtCropThumbSizes = TLangText::Create(QStringLiteral("Thumbnails sizes :"));

} // namespace

TCtrlPrintCropCheck::TCtrlPrintCropCheck(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlStepBase(main, stepTabItem)
{
}

TCtrlPrintCropCheck::~TCtrlPrintCropCheck()
{
    // A step destroyed without its close still stops its feed first.
    if (fTask) {
        // An exception that left the destructor would end the program, so it is logged here.
        try {
            fTask->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPrintCropCheck.Destroy"), e);
        }
    }
    // After a normal close these pointers are already null and the deletes do nothing. The
    // buttons, the slider and the list are children of these widgets and go with them.
    delete printCropBtnBar.data();
    delete printCropStepTitle.data();
    delete fVertScrollBoxContainer.data();
}

IMainObserverRef TCtrlPrintCropCheck::observerRef()
{
    // Shares the ownership of the step but points at its IMainObserver part. A shared_ptr must
    // already own the step, so this cannot be called from the constructor or the destructor.
    // Registering and unregistering both come here and so pass the same pointer.
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

TQzguiVarSizeListViewPrintImgCrop* TCtrlPrintCropCheck::List() const
{
    return fCtrlLst;
}

QString TCtrlPrintCropCheck::topBarTitle()
{
    return txtCropTitle.Text();
}

QString TCtrlPrintCropCheck::topBarSubTitle()
{
    const int n = WorkflowData<TWorkflowDataProductPrint>()->ImageSelectedCount();
    return TImageSelectRules::printCountText(n);
}

void TCtrlPrintCropCheck::OnOpen(IMainFrame* main)
{
    TCtrlStepBase::OnOpen(main);
    main->EventObserverRegister(observerRef(), moe_orderChanged);
    const TZebdesign design = main->Zebdesign();
    QWidget* tab = StepTabItem();
    // OnClose deletes the widgets but leaves the layout on the tab, so a second opening finds it
    // and must not make another.
    if (!tab->layout()) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    // The cast is unchecked: a tab that brings its own layout must bring a QVBoxLayout.
    auto* tabLayout = static_cast<QVBoxLayout*>(tab->layout());

    // The title above the list.
    printCropStepTitle = new QWidget(tab);
    printCropStepTitle->setObjectName(QStringLiteral("printCropStepTitle"));
    printCropStepTitle->setFixedHeight(97);
    auto* titleBox = new QHBoxLayout(printCropStepTitle);
    titleBox->setContentsMargins(10, 0, 10, 0);
    printCropStepTitleLabel = new QLabel(txtStepTitle.Text(), printCropStepTitle);
    printCropStepTitleLabel->setObjectName(QStringLiteral("printCropStepTitleLabel"));
    printCropStepTitleLabel->setAlignment(Qt::AlignCenter);
    QFont tf = printCropStepTitleLabel->font();
    tf.setPixelSize(40);
    printCropStepTitleLabel->setFont(tf);
    titleBox->addWidget(printCropStepTitleLabel);
    tabLayout->addWidget(printCropStepTitle);

    // The list in its scroll box.
    fVertScrollBoxContainer = new QWidget(tab);
    fVertScrollBoxContainer->setObjectName(QStringLiteral("VertScrollBoxContainer"));
    auto* box = new QVBoxLayout(fVertScrollBoxContainer);
    box->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the list the height the fixed title and bar leave over: in a tab 768
    // high, 768 - 97 - 61 = 610. Where the title is hidden, its 97 goes to the list too.
    tabLayout->addWidget(fVertScrollBoxContainer, 1);
    fCtrlLst = new TQzguiVarSizeListViewPrintImgCrop(main, fVertScrollBoxContainer);
    // The list gets a pointer to this step as its editor host, which is why OnClose ends the
    // hosting before the list is deleted.
    fCtrlLst->setImageEditorHost(this);
    box->addWidget(fCtrlLst);
    fCtrlLst->show();

    // The bottom bar.
    printCropBtnBar = new QWidget(tab);
    printCropBtnBar->setObjectName(QStringLiteral("printCropBtnBar"));
    printCropBtnBar->setFixedHeight(61);
    auto* bar = new QHBoxLayout(printCropBtnBar);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(10);
    btnPrintCropChangeView = SelectionBarButton(printCropBtnBar, "btnPrintCropChangeView", txtChangeView.Text(),
                                                QStringLiteral("btnfloatingbigbottombarlow"));
    btnPrintCropChangeView->hide();
    bar->addWidget(btnPrintCropChangeView);
    btnPrintCropShowFileNames = SelectionBarButton(printCropBtnBar, "btnPrintCropShowFileNames", QString(),
                                                   QStringLiteral("btnfloatingbigbottombarlow"));
    // At least 190 wide, wider when the caption of the language needs it.
    btnPrintCropShowFileNames->setMinimumWidth(190);
    btnPrintCropShowFileNames->setFixedHeight(41);
    bar->addWidget(btnPrintCropShowFileNames);
    printCropTrackBarLayout = new QWidget(printCropBtnBar);
    printCropTrackBarLayout->setObjectName(QStringLiteral("printCropTrackBarLayout"));
    btnPrintCropTrackBarLabel = new QLabel(txtCropThumbSizes.Text(), printCropTrackBarLayout);
    btnPrintCropTrackBarLabel->setObjectName(QStringLiteral("btnPrintCropTrackBarLabel"));
    btnPrintCropTrackBarForImageSize = SelectionThumbSlider(printCropTrackBarLayout, btnPrintCropTrackBarLabel,
                                                            "btnPrintCropTrackBarForImageSize", 229,
                                                            int(main->GetThumbnailsBigFactor()));
    bar->addWidget(printCropTrackBarLayout, 1);
    btnPrintCropNext = SelectionBarButton(printCropBtnBar, "btnPrintCropNext", txtCropNext.Text(),
                                          QStringLiteral("btnfloatingbigbottombar"));
    bar->addWidget(btnPrintCropNext);
    tabLayout->addWidget(printCropBtnBar);

    // The bar's buttons as the selection steps lay theirs out.
    const TZebdesign d = design;
    auto place = [d](QPushButton* b, bool wideLeft, bool wideRight, bool keepWidth) {
        const auto r = TImageSelectRules::buttonLayout(d == zebd_mobile, wideLeft, wideRight, keepWidth);
        // With keepWidth the width is left to the caption and the minimum set above, so a long
        // translation is not cut off.
        if (!keepWidth)
            b->setFixedWidth(d == zebd_mobile ? 130 : 190);
        // The bar is 61 high and the margins come off it: margins of 10 and 10 leave 41, while 20
        // and 20 would leave 21 and are raised to 24. This replaces a fixed height set earlier.
        b->setFixedHeight(std::max(24, 61 - r.margins.top() - r.margins.bottom()));
        // The QRect only carries four margins. The right one sits in the width and the bottom one
        // in the height, so read them with width() and height(): for left 10 and right 5, right()
        // would give 14.
        b->setProperty("barMargins", QRect(r.margins.left(), r.margins.top(), r.margins.right(), r.margins.bottom()));
    };
    place(btnPrintCropChangeView, true, false, false);
    place(btnPrintCropShowFileNames, false, false, true);
    place(btnPrintCropNext, false, true, false);

    // Connected after the slider has been made with the stored factor, so setting it up does not
    // write the factor back or recalculate the list.
    QObject::connect(btnPrintCropTrackBarForImageSize, &QSlider::valueChanged, btnPrintCropTrackBarForImageSize,
                     [this, main](int v) {
                         main->SetThumbnailsBigFactor(float(v));
                         if (fCtrlLst)
                             fCtrlLst->askRecalcAll();
                     });
    QObject::connect(btnPrintCropShowFileNames, &QPushButton::clicked, btnPrintCropShowFileNames,
                     [this] { btnPrintCropShowFileNamesClick(); });
    QObject::connect(btnPrintCropNext, &QPushButton::clicked, btnPrintCropNext, [this] { btnPrintCropNextClick(); });
    // Needs both the button, made with an empty caption, and the list, whose setting chooses the
    // text.
    namesCaptionUpdate();

    feedStart();

    const bool notMobile = design != zebd_mobile;
    printCropTrackBarLayout->setVisible(notMobile);
    printCropStepTitle->setVisible(notMobile);
    // Sets the Next button and the workflow limit from the order as it stands, without waiting for
    // a first moe_orderChanged.
    cropCheckStateUpdate();
}

void TCtrlPrintCropCheck::feedStart()
{
    auto source = WorkflowData<TWorkflowDataSource>();
    TThreadTaskQueue* queue = source->feedCtrlTaskQueue();
    // Without a queue nothing is fed and fTask stays null, which OnClose and the destructor both
    // accept.
    if (!queue || !fCtrlLst)
        return;
    // The task holds the list only through its feed target, whose link is cut
    // when the list goes: a task still running then feeds nothing.
    IDataSourceImgTargetRef target = fCtrlLst->AsFeedTarget();
    // The grouping and the main frame are read here, on the caller's thread, and captured by
    // value. The task captures neither the step nor the list itself.
    const TPhotoSourceGroupBy groupBy = source->ImageGroupBy();
    IMainFrame* main = MainFrame();
    // The feed thread may still be busy with another list's pictures: from
    // now on the list says it is loading, not that there is no picture. (A
    // task cancelled before it ran leaves the count with a list that goes.)
    target->ImageFeedStart();
    auto feed = [target, groupBy, main] {
        // Matches the ImageFeedStart above with one ImageFeedEnd however a running task leaves, by
        // finishing or by an exception. The inner catch is needed because a second exception
        // thrown during unwinding would end the program.
        struct FeedEnd {
            IDataSourceImgTarget* t;
            ~FeedEnd()
            {
                try {
                    t->ImageFeedEnd();
                } catch (const std::exception& e) {
                    LogError(QStringLiteral("TCtrlPrintCropCheck.feed"), e);
                }
            }
        } feedEnd { target.get() };
        // Comes before the first picture, so that the whole feed falls under the grouping read
        // when the task was made.
        target->ImageFeedReset(groupBy);
        // The products and their pictures belong to the order, which the main
        // thread changes: they are read there.
        std::vector<std::vector<TOrderImageBase*>> perProduct;
        // The lambda fills perProduct by reference and the loop below reads it at once, so this
        // call has to return only after the lambda has run. Only pointers are copied out; the
        // pictures stay with the order.
        TThreadTaskQueueWithoutThread::MainThreadSynchro([&] {
            IArcList<TTirageProduct*> products =
                TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(main)->currentPrintProductList();
            for (TTirageProduct* product : *products) {
                std::vector<TOrderImageBase*> images;
                const IArcList<TOrderImageBase*> available = product->ImgsAvailableList();
                for (TOrderImageBase* img : *available)
                    images.push_back(img);
                perProduct.push_back(std::move(images));
            }
        });
        // Keyed by the picture's address. With pictures 1 and 2 in one product and 2 and 3 in the
        // next, the list gets 1, 2, 3: the first product that holds a picture decides its place.
        std::set<TOrderImageBase*> fed;
        for (const auto& images : perProduct) {
            for (TOrderImageBase* img : images) {
                // Asked before each picture, since OnClose waits for the task and a long list
                // would otherwise hold up the close.
                TThreadTaskQueueWithoutThread::CheckCancel();
                // A picture printed in several products is one folder: its
                // cells are built from the order at the first paint.
                if (!fed.insert(img).second)
                    continue;
                target->ImageFeed(nullptr, img);
            }
            // Asked once more per product, which also covers products without pictures, where the
            // inner loop never runs.
            TThreadTaskQueueWithoutThread::CheckCancel();
        }
    };
    try {
        fTask = queue->AddCall(feed);
    } catch (...) {
        // The task was not queued, so its FeedEnd will never run; the start is balanced here
        // before the error goes on to the caller.
        target->ImageFeedEnd();
        throw;
    }
}

void TCtrlPrintCropCheck::OnClose()
{
    if (IMainFrame* main = MainFrame()) {
        // A failure here is only logged, because the feed still has to be stopped and the widgets
        // deleted.
        try {
            main->EventObserverUnregister(observerRef(), moe_orderChanged);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPrintCropCheck.OnClose"), e);
        }
    }
    // The feed stops before the list it fills goes.
    if (IThreadTaskRef task = std::exchange(fTask, nullptr)) {
        try {
            task->CancelAsk(ttwm_wait);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("TCtrlPrintCropCheck.OnClose"), e);
        }
    }
    // The handlers capture this and use the list, so they are cut off before anything is deleted.
    // The casts give the four pointers one common type for the loop, and a widget already gone is
    // null and skipped.
    for (QObject* o : { static_cast<QObject*>(btnPrintCropTrackBarForImageSize.data()),
                        static_cast<QObject*>(btnPrintCropChangeView.data()),
                        static_cast<QObject*>(btnPrintCropShowFileNames.data()),
                        static_cast<QObject*>(btnPrintCropNext.data()) })
        if (o)
            QObject::disconnect(o, nullptr, nullptr, nullptr);
    // Must come while fCtrlLst is still set, since editorList() hands that list to the editor
    // host.
    editorHostClose(MainFrame());
    // Cleared before its container is deleted, so code that runs during the deletion and tests
    // fCtrlLst finds null, not a half-destroyed list.
    fCtrlLst = nullptr;
    delete fVertScrollBoxContainer.data();
    delete printCropBtnBar.data();
    delete printCropStepTitle.data();
    TCtrlStepBase::OnClose();
}

void TCtrlPrintCropCheck::OnMainObservedEvent(TMainObservedEvent evtype, void*)
{
    if (evtype == moe_orderChanged)
        cropCheckStateUpdate();
}

void TCtrlPrintCropCheck::cropCheckStateUpdate()
{
    IMainFrame* main = MainFrame();
    // One test drives both the workflow limit and the Next button, so the two cannot disagree.
    const bool has = WorkflowData<TWorkflowDataProductPrint>()->HasImageSelected();
    if (has)
        main->setWorkflowStepNextMax(&WorkflowSteps::TCtrlPrintCropCheck);
    else
        main->setWorkflowStepMax(&WorkflowSteps::TCtrlPrintCropCheck);
    // The observer is registered before the bar is built, so an order change may arrive when there
    // is no button yet.
    if (btnPrintCropNext)
        btnPrintCropNext->setEnabled(has);
    main->updateTopBarInfo();
}

void TCtrlPrintCropCheck::namesCaptionUpdate()
{
    // The caption says what the next click will do: while names are shown it reads "Hide product
    // names".
    if (btnPrintCropShowFileNames && fCtrlLst)
        btnPrintCropShowFileNames->setText((fCtrlLst->ShowFileNames() ? txtHideNames : txtShowNames).Text());
}

void TCtrlPrintCropCheck::btnPrintCropShowFileNamesClick()
{
    if (!fCtrlLst)
        return;
    // The list itself keeps the setting; the step holds no copy, and the caption is read back from
    // the list afterwards.
    fCtrlLst->SetShowFileNames(!fCtrlLst->ShowFileNames());
    namesCaptionUpdate();
}

void TCtrlPrintCropCheck::btnPrintCropNextClick()
{
    MainFrame()->goWorkflowNext(true);
}

TQzguiVarSizeListViewPrintImgSel* TCtrlPrintCropCheck::editorList() const
{
    // Null before the list is built and after the close, so a caller has to test it.
    return fCtrlLst;
}

TPopupPanel* TCtrlPrintCropCheck::getEditorPanel()
{
    auto* base = dynamic_cast<TMainFrameBase*>(MainFrame());
    // Gives null when the main frame is not a TMainFrameBase, so the caller must be ready for no
    // panel.
    return base ? base->PopupPanel(QStringLiteral("PanelPopupImageEditor")) : nullptr;
}

void TCtrlPrintCropCheck::currentImageQtyChanged()
{
    TPrintImgSelEditorHost::currentImageQtyChanged();
    // The order state is refreshed only when the editor has a current item; the host's own
    // handling runs first in either case.
    if (currentItem())
        cropCheckStateUpdate();
}
