#pragma once

#include <string>

#include "platform/gui/ViewController.h"

namespace ondrel {

// The first-run hint's content, from the interface file "popOverView": where Ondrel
// lives and how to start it. Main thread only.
class popOverView : public platform::ViewController {
public:
    explicit popOverView(std::string nibName = "popOverView");
    ~popOverView() override;

protected:
    void viewDidLoad() override;
};

}  // namespace ondrel
