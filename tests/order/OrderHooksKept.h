#pragma once
// The order's process-wide product factories and workflows provider as they
// were when a test double was made, put back when it goes: the program's own
// factories are installed when the program starts, and a test that set its
// doubles must not leave the next test of the same process without them.
#include "UDesignedProducts.h"
#include "UPrintOrder.h"

namespace orderfakes {

class OrderHooksKept {
public:
    OrderHooksKept()
        : fWorkflows(TPrintOrder::ProductWorkflowsProvider())
        , fTemplate(TTemplateProduct::Factory())
        , fAlbum(TAlbumProduct::Factory())
    {
    }
    ~OrderHooksKept()
    {
        TPrintOrder::SetProductWorkflowsProvider(fWorkflows);
        TTemplateProduct::SetFactory(fTemplate);
        TAlbumProduct::SetFactory(fAlbum);
    }
    OrderHooksKept(const OrderHooksKept&) = delete;
    OrderHooksKept& operator=(const OrderHooksKept&) = delete;

private:
    TPrintOrder::TProductWorkflowsProvider fWorkflows;
    TTemplateProduct::TFactory fTemplate;
    TAlbumProduct::TFactory fAlbum;
};

} // namespace orderfakes
