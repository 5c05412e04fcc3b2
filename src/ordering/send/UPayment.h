#pragma once
// TPayment: records at the lab that the sub-order posted last is paid, in
// packs ("PAK") or at the store ("EUR"). Card payments are not recorded
// here: the online payment page takes them. Runs on the web-service queue
// with its main-frame proxy.
class IMainFrame;
class TPrintOrder;

class TPayment {
public:
    TPayment(IMainFrame* main, TPrintOrder* order);

    // Raises "Order with invalid price !" for a total of 0 or less and
    // "Invalid order price type!" for a tariff it does not know. Returns
    // false for a card payment the lab cannot take on line.
    bool makePaymentPer2ndThread();

    // The order's total is above 0 (checked before anything is posted).
    static void CheckTotal(TPrintOrder& order);

private:
    IMainFrame* fmain;
    TPrintOrder* forder;
};
